// Keys and the mouse: the seven typed codes (their lengths, that none hides another, the
// buffer's limit and time-out, the two that work outside play), the pointer's clamping and
// its mapping in play, and the names the records keep.
#include <gtest/gtest.h>

#include "GameFixture.h"
#include "platform/core/VirtualKeys.h"

namespace {

using namespace game;
using namespace platform;
using testing_support::GameFixture;

TEST(TypedCodes, LengthsAndNoCodeStartsAnother) {
  const std::size_t lengths[TypedCodeCount] = {16, 14, 10, 20, 20, 22, 12};
  for (int i = 0; i < TypedCodeCount; ++i) {
    const std::string a = TypedCodeOf(TypedCodeWords[static_cast<std::size_t>(i)]);
    EXPECT_EQ(a.size(), lengths[i]) << TypedCodeWords[static_cast<std::size_t>(i)];
    // A code that begins another would match first and clear the buffer.
    for (int j = 0; j < TypedCodeCount; ++j) {
      if (i == j) continue;
      const std::string b = TypedCodeOf(TypedCodeWords[static_cast<std::size_t>(j)]);
      EXPECT_NE(b.rfind(a, 0), 0u) << TypedCodeWords[static_cast<std::size_t>(i)] << " begins "
                                   << TypedCodeWords[static_cast<std::size_t>(j)];
    }
  }
  EXPECT_EQ(TypedCodeOf("God"), "717968");
}

TEST(RecordNames, PrintableCodePageCharactersUpToTen) {
  EXPECT_EQ(RecordName("Иван"), "Иван");
  EXPECT_EQ(RecordName("Ива\r\nн\tПетров-Водкин"), "ИванПетров");
  EXPECT_EQ(RecordName("ab\x7f" "c\xc2\x85" "d"), "abcd");  // DEL and a C1 control
  EXPECT_EQ(RecordName("Ёж € №1 😀"), "Ёж € №1 ");            // the emoji has no CP1251 place
  EXPECT_EQ(RecordName("\xff\xfe"), "");                      // not UTF-8 at all
}

class InputTest : public GameFixture {
 protected:
  void Type(const std::string& Word) {
    for (char c : Word) Key(static_cast<unsigned char>(c));
  }
};

TEST_F(InputTest, CodesOutsidePlay) {
  ASSERT_TRUE(Start());
  ToMainMenu();
  Wait(1100);  // a code starts a second after the last key (Escape)
  Type("UNLOCK");
  EXPECT_EQ(Player.Status, 10);
  EXPECT_EQ(Played("bonus2"), 1);
  EXPECT_EQ(Form->TypedCodeBuffer, "");
  Player.Ammunition = 4;
  Type("ROCKETSALVO");
  EXPECT_EQ(Player.Ammunition, 8);
  Player.Ammunition = 97;
  Type("ROCKETSALVO");
  EXPECT_EQ(Player.Ammunition, 99);
  // The all-missions code works on the main menu only; the play codes only in play.
  Player.Status = 2;
  Form->CurrentScreen = "options";
  Type("UNLOCK");
  Type("IRONHULL");
  EXPECT_EQ(Player.Status, 2);
  EXPECT_EQ(Played("bonus2"), 3);
}

TEST_F(InputTest, ACodeIsForgottenASecondAfterTheLastKey) {
  ASSERT_TRUE(Start());
  ToMainMenu();
  Wait(1100);
  Type("UNL");
  Wait(1100);
  Type("OCK");
  EXPECT_EQ(Player.Status, 2);
  Wait(1100);
  Type("UNL");
  Wait(500);
  Type("OCK");
  EXPECT_EQ(Player.Status, 10);
}

TEST_F(InputTest, AutoRepeatKeepsOnlyTheLastDigits) {
  ASSERT_TRUE(Start());
  ToMainMenu();
  const TBackendWindow w = BackendWindowOf(Form->Handle());
  for (int i = 0; i < 500; ++i) {
    TBackendEvent e;
    e.Kind = TBackendEventKind::KeyDown;
    e.Scancode = ScancodeOfVirtualKey('A');
    e.Repeat = i > 0;
    e.Window = w;
    headless::InjectEvent(e);
  }
  Frame();
  EXPECT_EQ(Form->TypedCodeBuffer.size(), TypedCodeBufferLimit);
  // Matching is unchanged: the code typed right after still works.
  Type("UNLOCK");
  EXPECT_EQ(Player.Status, 2);  // the buffer held the repeats: no match
  Wait(1100);
  Type("UNLOCK");
  EXPECT_EQ(Player.Status, 10);
}

TEST_F(InputTest, PointerClampedOnMenusAndMappedInPlay) {
  ASSERT_TRUE(Start());
  ToMainMenu();
  MoveTo(20, 30);
  Frame();
  EXPECT_EQ(Form->PointerX, 100);
  EXPECT_EQ(Form->PointerY, 30);
  EXPECT_EQ(Form->Cursor->X, 20);
  MoveTo(790, 30);
  Frame();
  EXPECT_EQ(Form->PointerX, 730);
  Form->CurrentScreen = "game";
  MoveTo(0, 30);
  Frame();
  EXPECT_EQ(Form->PointerX, 100);
  MoveTo(799, 30);  // the last pixel of the window
  Frame();
  EXPECT_EQ(Form->PointerX, 729);
  MoveTo(400, 30);
  Frame();
  EXPECT_EQ(Form->PointerX, 415);
}

}  // namespace
