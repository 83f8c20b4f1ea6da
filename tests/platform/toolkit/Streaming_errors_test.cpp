// Component streams: what the reader refuses, with which message, and how the error hook
// lets it skip what failed. Every bad stream raises; none crashes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "StreamingFixture.h"

namespace {
using namespace platform;
using namespace fixture;
using ::testing::HasSubstr;

// The message of the EReadError that reading B raises ("" when it reads).
std::string ReadError(const Bytes& B, TReader::TReaderError Hook = nullptr) {
  // Exceptions other than EReadError are not caught here, so they escape and fail the calling
  // test.
  TFixRoot root;
  try {
    ReadRoot(B.b, &root, std::move(Hook));
  } catch (const EReadError& e) {
    return e.Message();
  }
  return "";
}

// The messages show that entry errors start with "Error reading " and the path from the root's
// name to the property. Inside a collection item, the path restarts with the item's class name.
// Stream-level failures carry no path.
TEST(StreamErrors, EntriesFailWithTheComponentAndPropertyPath) {
  struct Case {
    const char* Name;
    Bytes Stream;
    std::string Message;
  };
  const Case cases[] = {
      {"unknown property", RootWith(Bytes().str("Nope").int8(1)), "Error reading Root1.Nope: Property does not exist"},
      {"read-only property", RootWith(Bytes().str("Fixed").int8(1)), "Error reading Root1.Fixed: Property is read-only"},
      {"string for an integer", RootWith(Bytes().str("Small").sstring("x")),
       "Error reading Root1.Small: Invalid property value"},
      {"int64 for an integer", RootWith(Bytes().str("Small").kind(svInt64).raw<std::int64_t>(1)),
       "Error reading Root1.Small: Invalid property value"},
      {"undefined kind 20", RootWith(Bytes().str("Small").u8(20)), "Error reading Root1.Small: Invalid property value"},
      {"undefined kind 255", RootWith(Bytes().str("Caption").u8(255)),
       "Error reading Root1.Caption: Invalid property value"},
      {"unknown colour", RootWith(Bytes().str("Color").ident("clPlaid")), "Error reading Root1.Color: Invalid property value"},
      {"unknown enumeration value", RootWith(Bytes().str("Mode").ident("mdWarp")),
       "Error reading Root1.Mode: Invalid property value"},
      {"unknown set element", RootWith(Bytes().str("Options").kind(svSet).str("opA").str("opZ").str("opB").str("")),
       "Error reading Root1.Options: Invalid property value"},
      {"char of two bytes", RootWith(Bytes().str("Letter").sstring("ab")),
       "Error reading Root1.Letter: Invalid property value"},
      {"method the root does not publish", RootWith(Bytes().str("OnClick").ident("Elsewhere")),
       "Error reading Root1.OnClick: Invalid property value"},
      {"integer for a collection", RootWith(Bytes().str("List").int8(1)), "Error reading Root1.List: Invalid property value"},
      {"path through a string", RootWith(Bytes().str("Caption.Width").int8(1)),
       "Error reading Root1.Caption.Width: Invalid property path"},
      {"path through a nil reference", RootWith(Bytes().str("Buddy.Tag").int8(1)),
       "Error reading Root1.Buddy.Tag: Invalid property path"},
      {"path through an unknown property", RootWith(Bytes().str("Nope.Width").int8(1)),
       "Error reading Root1.Nope.Width: Property does not exist"},
      {"binary property needs svBinary", RootWith(Bytes().str("Blob.Data").int8(1)),
       "Error reading Root1.Blob.Data: Invalid property value"},
      {"item without its list marker", RootWith(Bytes().str("List").kind(svCollection).int8(0).str("Value").int8(1).end().end()),
       "Error reading Root1.List: Invalid property value"},
      {"inside a collection item",
       RootWith(Bytes().str("List").kind(svCollection).kind(svList).str("Nope").int8(1).end().end()),
       "Error reading Root1.List: Error reading TFixItem.Nope: Property does not exist"},
      {"root without a name", Bytes().begin("TFixRoot", "").str("Nope").int8(1).end().end(),
       "Error reading TFixRoot.Nope: Property does not exist"},
      {"setter that raises", Bytes().begin().end().str("TFixChild").str("Bad").str("Value").kind(svInt16).u16(666).end().end().end(),
       "Error reading Bad.Value: Unlucky value"},
      {"bad signature", Bytes().text("TPF1").str("TFixRoot").str("Root1").end().end(), "Invalid stream format"},
      {"unknown class", Bytes().begin().end().str("TNope").str("X").end().end().end(), "Class TNope not found"},
      {"missing ancestor", Bytes().begin().end().u8(0xF1).str("TFixChild").str("Ghost").end().end().end(),
       "Ancestor for 'Ghost' not found"},
      {"child position that is no integer", Bytes().begin().end().u8(0xF2).sstring("x").str("TFixChild").str("C").end().end().end(),
       "Invalid property value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // SCOPED_TRACE adds the case name to any failure reported inside the loop.
    EXPECT_EQ(ReadError(c.Stream), c.Message);
  }
}

TEST(StreamErrors, UnknownClassIsAClassNotFoundError) {
  Bytes b;
  // A child record is a class name, a component name, an end for its properties and an end for its
  // children. The last end closes the root's child list.
  b.begin().end().str("TNope").str("X").end().end().end();
  TFixRoot root;
  EXPECT_THROW(ReadRoot(b.b, &root), EClassNotFound);
  EXPECT_THROW(FindClass("TNope"), EClassNotFound);
  // FindClass matches class names without regard to case. It returns a reference to the same
  // registration that GetClass returns a pointer to.
  EXPECT_EQ(&FindClass("tfixchild"), GetClass("TFixChild"));
}

TEST(StreamErrors, HookSkipsTheFailedEntryAndReadingGoesOn) {
  Bytes props;
  props.str("Small").int8(5);
  // An unknown entry whose value nests lists and a collection: skipped by its layout.
  props.str("Nope").kind(svList).kind(svList).int8(1).sstring("x").end();
  // Still inside the outer list: a collection with an integer before its one item, whose Value is
  // a two-byte binary.
  props.kind(svCollection).int8(3).kind(svList).str("Value").kind(svBinary).u32(2).u16(0).end().end();
  // A one-character wide string, then the end that closes the outer list.
  props.kind(svWideString).u32(1).u16('w').end();
  props.str("Options").kind(svSet).str("opA").str("opZ").str("opB").str("");
  props.str("Caption").sstring("ok");
  std::vector<std::string> messages;
  TFixRoot root;
  // Setting handled skips the failed entry, and reading continues with the next one.
  ReadRoot(RootWith(props).b, &root, [&](TReader&, const std::string& m, bool& handled) {
    messages.push_back(m);
    handled = true;
  });
  EXPECT_EQ(root.Small, 5);
  // A set with one unknown element is refused whole. Options stays 0 rather than taking opA and
  // opB.
  EXPECT_EQ(root.Options, 0u);
  EXPECT_EQ(root.Caption, "ok");
  EXPECT_THAT(messages, ::testing::ElementsAre("Error reading Root1.Nope: Property does not exist",
                                               "Error reading Root1.Options: Invalid property value"));
}

TEST(StreamErrors, HookSkipsAComponentOfAnUnknownClass) {
  Bytes b;
  b.begin().end();
  b.str("TNope").str("X").str("Anything").sstring("y").end();
  // The unknown component's record is passed over whole, including its children, so Inner is not
  // created.
  b.str("TFixChild").str("Inner").end().end();  // its child goes with it
  b.end();
  b.str("TFixChild").str("Child1").str("Value").int8(5).end().end();
  b.end();
  std::vector<std::string> messages;
  TFixRoot root;
  ReadRoot(b.b, &root, [&](TReader&, const std::string& m, bool& handled) {
    messages.push_back(m);
    handled = true;
  });
  EXPECT_THAT(messages, ::testing::ElementsAre("Class TNope not found"));
  ASSERT_EQ(root.ComponentCount(), 1);
  EXPECT_EQ(root.Components(0)->Name(), "Child1");
  EXPECT_EQ(static_cast<TFixChild*>(root.Components(0))->Value, 5);
}

TEST(StreamErrors, ACreatedComponentThatFailsIsFreed) {
  Bytes b;
  b.begin().end();
  // Bad records a reference to Child1 through Peer before its Value setter fails.
  b.str("TFixChild").str("Bad").str("Peer").ident("Child1").str("Value").kind(svInt16).u16(666).end().end();
  b.str("TFixChild").str("Child1").end().end();
  b.end();
  {
    TFixRoot root;
    // Without a hook the failure propagates, the half-read component is freed, and the root leaves
    // the loading state.
    EXPECT_THROW(ReadRoot(b.b, &root), EReadError);
    EXPECT_EQ(root.ComponentCount(), 0);
    EXPECT_FALSE(root.HasState(csLoading));
  }
  // The hook declines the entry, then accepts the component: it is freed and skipped
  // (with the reference recorded inside it), and the next one is read.
  int calls = 0;
  TFixRoot root;
  ReadRoot(b.b, &root, [&](TReader&, const std::string& m, bool& handled) {
    EXPECT_EQ(m, "Error reading Bad.Value: Unlucky value");
    // The first call declines the entry failure, which raises the same message again at the
    // component level. The second call accepts it, so that component alone is skipped.
    handled = ++calls == 2;
  });
  EXPECT_EQ(calls, 2);
  ASSERT_EQ(root.ComponentCount(), 1);
  EXPECT_EQ(root.Components(0)->Name(), "Child1");
}

// References go by name, so names must be identifiers and unique within the owner.
TEST(StreamErrors, ComponentNamesAreCheckedAsTheyAreGiven) {
  struct Case {
    const char* Name;
    Bytes Stream;
    std::string Message;
  };
  // Names are compared without regard to case, so "c1" clashes with "C1". Renaming through the
  // Name property is checked too and is reported with its path.
  const Case cases[] = {
      {"dotted child name", Bytes().begin().end().str("TFixChild").str("A.B").end().end().end(),
       "'A.B' is not a valid component name"},
      {"duplicate child name",
       Bytes().begin().end().str("TFixChild").str("C1").end().end().str("TFixChild").str("c1").end().end().end(),
       "A component named c1 already exists"},
      {"renamed onto another",
       Bytes().begin().end().str("TFixChild").str("C1").end().end().str("TFixChild").str("C2").str("Name").sstring("C1").end().end().end(),
       "Error reading C2.Name: A component named C1 already exists"},
      {"root name", Bytes().begin("TFixRoot", "1st").end().end(), "'1st' is not a valid component name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TFixRoot root;
    try {
      ReadRoot(c.Stream.b, &root);
      ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message(), c.Message);
    }
  }
  // A component called "nil" cannot be referred to: the reference is left out.
  TFixRoot root;
  auto* child = new TFixChild(&root);
  child->SetName("nil");
  root.Buddy = child;
  TFixRoot back;
  // The component named "nil" is written and read back, but the Buddy reference to it is not.
  ReadRoot(WriteRoot(&root), &back);
  EXPECT_EQ(back.Buddy, nullptr);
  EXPECT_EQ(back.ComponentCount(), 1);
}

TEST(StreamErrors, ReferencesInsideClearedItemsAreForgotten) {
  // The list is read twice; the first read's items (and the reference recorded in one of
  // them) are gone when the second one clears the collection.
  Bytes props;
  // The first read of List gives its item a reference to Owner. The second read clears the
  // collection and brings in a fresh item.
  props.str("List").kind(svCollection).kind(svList).str("Target").ident("Owner").end().end();
  props.str("List").kind(svCollection).kind(svList).str("Value").int8(2).end().end();
  TFixRoot root;
  ReadRoot(RootWith(props).b, &root);
  ASSERT_EQ(root.List()->Count(), 1);
  EXPECT_EQ(root.List()->Item(0)->Target, nullptr);
  EXPECT_EQ(root.List()->Item(0)->Value, 2);
}

// Lengths are checked against the bytes left before anything is allocated or skipped.
TEST(StreamErrors, LengthsBeyondTheStreamAreReadErrors) {
  struct Case {
    const char* Name;
    Bytes Props;
    std::string Message;
  };
  // With only three bytes left, a declared length of 0xFFFFFFFF fails as a read error instead of
  // being allocated.
  const Case cases[] = {
      {"long string", Bytes().str("Caption").kind(svLongString).u32(0xFFFFFFFF).text("abc"),
       "Error reading Root1.Caption: Stream read error"},
      {"binary", Bytes().str("Blob.Data").kind(svBinary).u32(0x7FFFFFFF).text("abc"),
       "Error reading Root1.Blob.Data: Stream read error"},
      // 10 characters need 20 bytes; 12 are left (which would cover the count in bytes).
      {"wide string", Bytes().str("Wide").kind(svWideString).u32(10).text("abcdefghij"),
       "Error reading Root1.Wide: Stream read error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(ReadError(RootWith(c.Props)), c.Message);
  }
  // Skipping checks them too.
  auto skipAll = [](TReader&, const std::string&, bool& handled) { handled = true; };
  // The hook skips the unknown entry, yet a length of 0x80000000 with three bytes left still fails
  // while skipping.
  for (auto kind : {svBinary, svLongString, svWideString}) {
    EXPECT_EQ(ReadError(RootWith(Bytes().str("Nope").kind(kind).u32(0x80000000).text("abc")), skipAll),
              "Stream read error");
  }
}

// Nesting is bounded: 32 levels of components, lists and collections together.
TEST(StreamErrors, NestingDeeperThan32LevelsIsRefused) {
  // Builds the root plus a chain of Depth - 1 nested children, from the inside out. For example,
  // components(32) nests C1 through C31 under the root, which is 32 levels.
  auto components = [](int Depth) {
    Bytes inner;
    for (int i = Depth - 1; i >= 1; --i) {
      Bytes c;
      c.str("TFixChild").str(Format("C%d", i)).end().append(inner).end();
      inner = c;
    }
    Bytes b;
    b.begin().end().append(inner).end();
    return b;
  };
  EXPECT_EQ(ReadError(components(32)), "");
  EXPECT_EQ(ReadError(components(33)), "Invalid stream format");

  auto collections = [](int Depth) {  // the root, then Depth - 1 collections
    Bytes inner;
    for (int i = 1; i < Depth; ++i) {
      Bytes c;
      // The outermost collection is the root's "List". Each inner one is the "Nested" of an item
      // one level up.
      c.str(i == Depth - 1 ? "List" : "Nested").kind(svCollection).kind(svList).append(inner).end().end();
      inner = c;
    }
    return RootWith(inner);
  };
  EXPECT_EQ(ReadError(collections(32)), "");
  // HasSubstr is used because the format error comes wrapped in the collection path prefixes.
  EXPECT_THAT(ReadError(collections(33)), HasSubstr("Invalid stream format"));

  auto skipAll = [](TReader&, const std::string&, bool& handled) { handled = true; };
  auto lists = [](int Depth) {  // the root, then Depth - 1 lists
    Bytes b;
    b.str("Nope");
    for (int i = 1; i < Depth; ++i) b.kind(svList);
    for (int i = 1; i < Depth; ++i) b.end();
    return RootWith(b);
  };
  EXPECT_EQ(ReadError(lists(32), skipAll), "");
  EXPECT_EQ(ReadError(lists(33), skipAll), "Invalid stream format");
  // A hundred thousand levels fail with the same format error as 33 levels.
  EXPECT_EQ(ReadError(lists(100000), skipAll), "Invalid stream format");
}

TEST(StreamErrors, UndefinedKindsCannotBeSkipped) {
  auto skipAll = [](TReader&, const std::string&, bool& handled) { handled = true; };
  for (int kind : {20, 21, 0x7F, 0xEF, 0xFF}) {
    SCOPED_TRACE(kind);
    // Whether bare or inside a list, these kind bytes make the reader raise a format error even
    // when the hook would skip.
    EXPECT_EQ(ReadError(RootWith(Bytes().str("Nope").u8(static_cast<unsigned>(kind))), skipAll), "Invalid stream format");
    EXPECT_EQ(ReadError(RootWith(Bytes().str("Nope").kind(svList).u8(static_cast<unsigned>(kind)).end()), skipAll),
              "Invalid stream format");
  }
}

// A sample resource cut short anywhere raises (with or without a hook), never crashes.
TEST(StreamErrors, ASampleCutShortAtEveryOffsetRaises) {
  SampleTree tree;
  TMemoryStream full;
  // WriteComponentRes writes a resource header before the component, and ReadResHeader reads that
  // header back.
  WriteComponentRes(full, "SAMPLE", &tree.Root);
  const auto& bytes = full.Bytes();
  auto skipAll = [](TReader&, const std::string&, bool& handled) { handled = true; };
  // Every prefix shorter than the full resource, down to zero bytes, must raise an EStreamError,
  // both with and without a skipping hook.
  for (std::size_t n = 0; n < bytes.size(); ++n) {
    for (bool hook : {false, true}) {
      TBytesStream s(bytes.data(), static_cast<std::int64_t>(n));
      TFixRoot root;
      bool raised = false;
      try {
        ReadResHeader(s);
        TReader r(s);
        if (hook) r.OnError = skipAll;
        r.ReadRootComponent(&root);
      } catch (const EStreamError&) {
        raised = true;
      }
      EXPECT_TRUE(raised) << "cut at " << n << (hook ? " with the hook" : "");
    }
  }
  TBytesStream s(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  TFixRoot root;
  // The same bytes at full length read without error.
  EXPECT_NO_THROW(ReadComponentRes(s, &root));
}

TEST(StreamErrors, ShortWritesAreWriteErrors) {
  // A stream that takes at most 10 bytes.
  class Small : public TMemoryStream {
   public:
    std::int64_t Write(const void* Buffer, std::int64_t Count) override {
      // Writes are cut at a total of 10 bytes and report fewer bytes than asked. The writer has to
      // turn that short count into EWriteError.
      Count = std::min<std::int64_t>(Count, 10 - Position());
      return Count > 0 ? TMemoryStream::Write(Buffer, Count) : 0;
    }
  } s;
  SampleTree tree;
  try {
    WriteComponent(s, &tree.Root);
    ADD_FAILURE() << "no error";
  } catch (const EWriteError& e) {
    EXPECT_EQ(e.Message(), "Stream write error");
  }
}

}  // namespace
