/*
 * Checks several core types one at a time: path normalisation in FolderItem, the dialog filter
 * text of FileType, and TextOutputStream's line handling. It also covers Dictionary key matching
 * and ordering, Variant kinds and Collection indexing, the text forms of Date, and replaceable
 * global hooks.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/core/Collection.h"
#include "platform/core/Date.h"
#include "platform/core/Dictionary.h"
#include "platform/core/FileType.h"
#include "platform/core/FolderItem.h"
#include "platform/core/Hooks.h"
#include "platform/core/TextOutputStream.h"

namespace tamrix {
namespace {

namespace fs = std::filesystem;

TEST(FolderItem, HoldsAnAbsoluteNormalisedPath) {
  const fs::path dir = fs::temp_directory_path() / "tamrix_folderitem_test";

  // The ".." is resolved into the stored absolute path, even though the directory need not exist.
  FolderItem file((dir / "sub" / ".." / "doc.eqns").string());
  EXPECT_EQ(file.AbsolutePath(), (dir / "doc.eqns").string());
  EXPECT_EQ(file.Name(), "doc.eqns");

  // A trailing separator is dropped from a folder's path.
  FolderItem folder(dir.string() + "/");
  EXPECT_EQ(folder.AbsolutePath(), dir.string());
}

TEST(FileType, GivesADialogFilter) {
  // Extensions are split on ';' and each is prefixed with '*'. Empty extensions give a bare "*".
  EXPECT_EQ((FileType{"tamrix", ".eqns", "", ""}).ToString(), "tamrix (*.eqns)");
  EXPECT_EQ((FileType{"tamrix", ".eqns;.tamrix", "", ""}).ToString(), "tamrix (*.eqns *.tamrix)");
  EXPECT_EQ((FileType{"text", "", "TEXT", ""}).ToString(), "text (*)");
}

TEST(TextOutputStream, WritesTextAndLines) {
  auto out = std::make_shared<std::stringstream>();
  TextOutputStream writer(out);
  // WriteLine appends "\n", while Write adds nothing.
  writer.WriteLine("1, 2");
  writer.Write("NA");
  EXPECT_EQ(out->str(), "1, 2\nNA");
}

TEST(Dictionary, KeysCompareByContentsAndObjectsByIdentity) {
  Dictionary d;
  auto a = std::make_shared<int>(1);
  auto b = std::make_shared<int>(1);
  d.SetValue(Variant::FromObject(a), "first");
  d.SetValue(Variant::FromObject(b), "second");
  d.SetValue("key", 3);
  d.SetValue(Variant(2), "two");
  EXPECT_EQ(d.Count(), 4);
  EXPECT_EQ(d.Value(Variant::FromObject(a)).StringValue(), "first");
  EXPECT_EQ(d.Value(Variant::FromObject(b)).StringValue(), "second");
  // The key stored as Integer 2 is found with Double 2.0.
  EXPECT_EQ(d.Value(Variant(2.0)).StringValue(), "two");  // numbers by value
  EXPECT_FALSE(d.HasKey("KEY"));                          // texts byte for byte
  EXPECT_THROW(d.Value("missing"), KeyNotFoundException);
  EXPECT_EQ(d.Lookup("missing", 7).IntegerValue(), 7);

  // Setting an existing key keeps its position, here index 2.
  d.SetValue("key", 4);  // replaced in place, order kept
  EXPECT_EQ(d.Key(2).StringValue(), "key");
  EXPECT_EQ(d.ValueAt(2).IntegerValue(), 4);
  // Removing the first entry moves b's entry to index 0.
  d.Remove(Variant::FromObject(a));
  EXPECT_EQ(d.Count(), 3);
  EXPECT_EQ(d.Key(0).Identity(), b.get());
  EXPECT_EQ(d.Value("key").IntegerValue(), 4);
}

TEST(Variant, KindsAndNestedContainers) {
  auto inner = std::make_shared<Collection>();
  inner->Add(1.5);
  inner->Add(true);
  EXPECT_EQ(Variant(inner).kind(), Variant::Kind::Collection);
  EXPECT_EQ(inner->Item(1).DoubleValue(), 1.5);
  EXPECT_TRUE(inner->Item(2).BooleanValue());
  // Collection items are numbered from 1, and reading past the last item throws std::out_of_range.
  EXPECT_THROW(inner->Item(3), std::out_of_range);
  EXPECT_EQ(Variant(Color(0x112233)).ColorValue().Green(), 0x22);
  EXPECT_TRUE(Variant().IsNil());
  // A null shared pointer becomes nil.
  EXPECT_TRUE(Variant(std::shared_ptr<Dictionary>()).IsNil());
  EXPECT_EQ(Variant("x").kind(), Variant::Kind::String);
}

TEST(Date, TextFormRoundTrips) {
  const Date date{1700000000};
  // The Date holds seconds and prints them as UTC. FromString accepts the 'T…Z' form and the space
  // form, and yields a false value for a bad month or for text that is not a date.
  EXPECT_EQ(date.ToString(), "2023-11-14T22:13:20Z");
  EXPECT_EQ(Date::FromString("2023-11-14T22:13:20Z"), date);
  EXPECT_EQ(Date::FromString("2023-11-14 22:13:20"), date);
  EXPECT_FALSE(Date::FromString("2023-13-14T22:13:20Z"));
  EXPECT_FALSE(Date::FromString("yesterday"));
}

// The hooks are global, so the previous handlers returned by each setter are restored before the
// test ends, and later tests see the defaults again.
TEST(Hooks, DefaultToNothingAndCanBeReplaced) {
  EXPECT_FALSE(UserCancelled());
  BackgroundTasks();
  int calls = 0;
  auto oldBackground = SetBackgroundTasksHandler([&] { ++calls; });
  auto oldCancel = SetUserCancelledHandler([] { return true; });
  BackgroundTasks();
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(UserCancelled());
  SetBackgroundTasksHandler(oldBackground);
  SetUserCancelledHandler(oldCancel);
  EXPECT_FALSE(UserCancelled());
}

}  // namespace
}  // namespace tamrix
