/*
 * Makes a deep copy of a variable and reads and writes it on a stream; the stream holds the name,
 * status, comment and value in that order, and readFrom reads them back in that order.
 */
#include "engine/expressions/Variable.h"

#include "platform/core/BinaryStream.h"
#include "platform/core/Pool.h"

namespace tamrix {

void Variable::copyFrom(const Variable& other) {
  name = other.name;
  status = other.status;
  value = other.value ? other.value->copy() : MakeShared<Value>();
  comment = other.comment;
}

std::shared_ptr<Variable> Variable::copy() const {
  auto duplicate = std::make_shared<Variable>();
  duplicate->copyFrom(*this);
  return duplicate;
}

void Variable::writeTo(BinaryStream& stream, int32_t version) const {
  // Checked before anything is written, so a comment too long for its 16-bit count leaves the name
  // and status unwritten too.
  if (comment.size() > 32767) throw StreamError("Comment too long to store (over 32767 bytes)");
  stream.WritePString(name);
  stream.WritePString(status);
  WriteShortText(stream, comment);
  value->writeTo(stream, version);
}

void Variable::readFrom(BinaryStream& stream, int32_t version) {
  name = stream.ReadPString();
  status = stream.ReadPString();
  comment = ReadShortText(stream);
  value = MakeShared<Value>();
  value->readFrom(stream, version);
}

}  // namespace tamrix
