/*
 * Tests the force-feedback effect tree and how it reaches simulated joysticks. A tree of
 * TForceFeedbackEffect nodes owns its children in insertion order, clamps each value on set,
 * deep-copies on Assign and round-trips through a resource-framed stream and the form stream. On a
 * device, setting an effect type builds parameter blocks and a device effect. Start plays the
 * subtree, and the device's rumble log shows the motor levels. The fixture's FeedbackJoystick must
 * run before any effect is expected to reach hardware, because it attaches a force-feedback stick,
 * switches ForceFeedback on and initialises.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "JoystickFixture.h"
#include "framework/devices/DXInput.h"
#include "platform/toolkit/Streaming.h"

using namespace framework;
using namespace platform;

namespace {

class EffectsTest : public testing_support::JoystickFixture {
 protected:
  // A force-feedback joystick with ForceFeedback on, initialised and acquired.
  void FeedbackJoystick() {
    // The trailing true attaches a stick that reports itself as a force-feedback device, which the
    // second assertion below checks.
    StickId = Sticks.Attach("Rumbler", 2, 4, 0, true);
    // Switched on before Initialize so the device is opened once with the feedback settings, and
    // Device2 exists when the assertions run.
    Joy()->SetForceFeedback(true);
    Input->Initialize();
    ASSERT_TRUE(Joy()->Initialized());
    ASSERT_TRUE(Joy()->ForceFeedbackDevice());
    ASSERT_NE(Joy()->Device2(), nullptr);
  }
  // The low (big) motor level of the last rumble sent, or 0 when nothing has been sent, so a test
  // can read it before any effect starts.
  std::uint16_t Low() const { return Sticks.RumbleLog().empty() ? 0 : Sticks.RumbleLog().back().Low; }

  std::uint32_t StickId = 0;
};

// Every value of two trees, and their shapes, in order.
void ExpectSameTree(TForceFeedbackEffect* A, TForceFeedbackEffect* B, const std::string& Path = "") {
  // Each level adds its name to the trace path, so a failure deep in the tree names the node it
  // happened in.
  SCOPED_TRACE(Path + "/" + A->Name());
  EXPECT_EQ(A->Name(), B->Name());
  EXPECT_EQ(A->EffectType(), B->EffectType());
  EXPECT_EQ(A->AttackLevel(), B->AttackLevel());
  EXPECT_EQ(A->AttackTime(), B->AttackTime());
  EXPECT_EQ(A->Condition(), B->Condition());
  EXPECT_EQ(A->Constant(), B->Constant());
  EXPECT_EQ(A->FadeLevel(), B->FadeLevel());
  EXPECT_EQ(A->FadeTime(), B->FadeTime());
  EXPECT_EQ(A->Period(), B->Period());
  EXPECT_EQ(A->Power(), B->Power());
  EXPECT_EQ(A->Time(), B->Time());
  EXPECT_EQ(A->StartDelayTime(), B->StartDelayTime());
  // ASSERT rather than EXPECT: on a count mismatch it returns from this level before the loop
  // below indexes children that B lacks.
  ASSERT_EQ(A->Count(), B->Count());
  for (int i = 0; i < A->Count(); ++i) ExpectSameTree(A->Effects(i), B->Effects(i), Path + "/" + A->Name());
}

// A root with two children, the first with a child of its own, every value off its default.
void BuildTree(TForceFeedbackEffect* Root) {
  // Each node is created with its parent and owned by it, so the tree is freed with Root and
  // nothing here is deleted.
  auto* kick = new TForceFeedbackEffect(Root);
  kick->SetName("Kick");
  kick->SetEffectType(etConstantForce);
  kick->SetConstant(TPoint{3000, -4000});
  kick->SetAttackLevel(100);
  kick->SetAttackTime(20);
  kick->SetFadeLevel(200);
  kick->SetFadeTime(30);
  kick->SetPower(7000);
  // -1 is kept as "endless" rather than clamped, so Kick is an endless effect with a non-zero fade
  // time.
  kick->SetTime(-1);
  kick->SetStartDelayTime(5);
  // Buzz hangs under Kick, so the tree is three deep and Kick is the only child with children of
  // its own.
  auto* buzz = new TForceFeedbackEffect(kick);
  buzz->SetName("Buzz");
  buzz->SetEffectType(etPeriodic);
  buzz->SetPeriod(15);
  buzz->SetConstant(TPoint{-10000, 0});
  auto* spring = new TForceFeedbackEffect(Root);
  spring->SetName("Spring");
  spring->SetEffectType(etCondition);
  spring->SetCondition(TPoint{-2500, 9000});
  spring->SetConstant(TPoint{10, 20});
  // Time 0 differs from the default of 1000, so it also shows a zero duration surviving copies and
  // streams.
  spring->SetTime(0);
}

// ---------------------------------------------------------------------------------------
// Nodes

TEST(ForceFeedbackEffect, DefaultsAndClampedValues) {
  // A null parent makes a free-standing root, which takes the name "Effects" where a child starts
  // with an empty name.
  TForceFeedbackEffect root(nullptr);
  EXPECT_EQ(root.Name(), "Effects");
  EXPECT_EQ(root.Root(), nullptr);  // free-standing: no device
  auto* child = new TForceFeedbackEffect(&root);
  EXPECT_EQ(child->Name(), "");
  EXPECT_EQ(child->Parent(), &root);
  EXPECT_EQ(child->EffectType(), etNone);
  EXPECT_EQ(child->Period(), 50);
  EXPECT_EQ(child->Power(), 10000);
  EXPECT_EQ(child->Time(), 1000);
  EXPECT_EQ(child->AttackLevel(), 0);
  EXPECT_EQ(child->Constant(), (TPoint{0, 0}));

  // Each case sets one value on a fresh root and reads one back. Power and levels clamp to
  // 0..10000, each point axis to ±10000, times and periods to at least 0. Time also keeps -1 but
  // clamps -7 to 0.
  struct Case {
    const char* What;
    std::function<void(TForceFeedbackEffect&)> Set;
    std::function<int(TForceFeedbackEffect&)> Get;
    int Want;
  } cases[] = {
      {"Power 12000", [](auto& e) { e.SetPower(12000); }, [](auto& e) { return e.Power(); }, 10000},
      {"Power -1", [](auto& e) { e.SetPower(-1); }, [](auto& e) { return e.Power(); }, 0},
      {"Constant X 20000", [](auto& e) { e.SetConstant(TPoint{20000, -3}); }, [](auto& e) { return e.Constant().X; }, 10000},
      {"Constant Y -3", [](auto& e) { e.SetConstant(TPoint{20000, -3}); }, [](auto& e) { return e.Constant().Y; }, -3},
      {"Condition Y -20000", [](auto& e) { e.SetCondition(TPoint{0, -20000}); }, [](auto& e) { return e.Condition().Y; }, -10000},
      {"Time -7", [](auto& e) { e.SetTime(-7); }, [](auto& e) { return e.Time(); }, 0},
      {"Time -1", [](auto& e) { e.SetTime(-1); }, [](auto& e) { return e.Time(); }, -1},
      {"AttackLevel 10001", [](auto& e) { e.SetAttackLevel(10001); }, [](auto& e) { return e.AttackLevel(); }, 10000},
      {"AttackTime -5", [](auto& e) { e.SetAttackTime(-5); }, [](auto& e) { return e.AttackTime(); }, 0},
      {"FadeLevel -5", [](auto& e) { e.SetFadeLevel(-5); }, [](auto& e) { return e.FadeLevel(); }, 0},
      {"FadeTime -5", [](auto& e) { e.SetFadeTime(-5); }, [](auto& e) { return e.FadeTime(); }, 0},
      {"Period -5", [](auto& e) { e.SetPeriod(-5); }, [](auto& e) { return e.Period(); }, 0},
      {"StartDelayTime -5", [](auto& e) { e.SetStartDelayTime(-5); }, [](auto& e) { return e.StartDelayTime(); }, 0},
  };
  for (const Case& c : cases) {
    TForceFeedbackEffect e(nullptr);
    c.Set(e);
    EXPECT_EQ(c.Get(e), c.Want) << c.What;
  }
}

TEST(ForceFeedbackEffect, ChildrenAreOwnedInOrderAndLeaveTheirParent) {
  TForceFeedbackEffect root(nullptr);
  auto* a = new TForceFeedbackEffect(&root);
  auto* b = new TForceFeedbackEffect(&root);
  auto* c = new TForceFeedbackEffect(&root);
  ASSERT_EQ(root.Count(), 3);
  EXPECT_EQ(root.Effects(0), a);
  EXPECT_EQ(root.Effects(2), c);
  try {
    root.Effects(3);
    FAIL() << "no exception";
  } catch (const EListError& e) {
    EXPECT_STREQ(e.what(), "List index out of bounds (3)");
  }
  EXPECT_THROW(root.Effects(-1), EListError);
  // Deleting a child unlinks it from its parent: c moves from index 2 to 1.
  delete b;
  ASSERT_EQ(root.Count(), 2);
  EXPECT_EQ(root.Effects(1), c);
  // This grandchild is never deleted here; Clear below frees a together with it, since each node
  // owns its subtree.
  new TForceFeedbackEffect(a);
  root.Clear();
  EXPECT_EQ(root.Count(), 0);
}

TEST(ForceFeedbackEffect, AssignCopiesTheWholeSubtree) {
  TForceFeedbackEffect source(nullptr);
  BuildTree(&source);
  TForceFeedbackEffect target(nullptr);
  // The existing child is removed by Assign, which is why the count after it is 2 (Kick and
  // Spring) and not 3.
  new TForceFeedbackEffect(&target);  // replaced
  target.Assign(&source);
  ExpectSameTree(&source, &target);
  // The copy is deep: the children are new objects, not the source's pointers.
  EXPECT_NE(target.Effects(0), source.Effects(0));
  target.Assign(&target);  // itself: nothing happens
  EXPECT_EQ(target.Count(), 2);
  TStringList notAnEffect;
  // Assign accepts only another effect node; any other persistent object raises EConvertError.
  EXPECT_THROW(target.Assign(&notAnEffect), EConvertError);
}

// ---------------------------------------------------------------------------------------
// The stored tree

TEST(ForceFeedbackEffectStream, WritingAndReadingKeepNamesValuesAndOrder) {
  TForceFeedbackEffect tree(nullptr);
  BuildTree(&tree);
  TForceFeedbackEffects source(nullptr);
  // The tree is copied into a TForceFeedbackEffects root, which is the type that has WriteEffects
  // and ReadEffects.
  source.Assign(&tree);
  TMemoryStream s;
  source.WriteEffects(s);
  // A resource frame named after the effects, around the component stream.
  ASSERT_GT(s.Size(), 40);
  // The stream opens with a resource frame, whose first byte is 0xFF, before the component data.
  EXPECT_EQ(s.Memory()[0], 0xFF);
  EXPECT_NE(s.AsString().find("ZORVANEFORCEFEEDBACKEFFECT"), std::string::npos);
  EXPECT_NE(s.AsString().find("TForceFeedbackEffectComponent"), std::string::npos);

  TForceFeedbackEffects back(nullptr);
  // This pre-existing child must be gone after reading, or the tree comparison below fails on the
  // count.
  new TForceFeedbackEffect(&back);  // reading clears what was there
  s.SetPosition(0);
  back.ReadEffects(s);
  ExpectSameTree(&source, &back);
  // Reading consumes the frame exactly, so data stored after the tree in the same stream is left
  // for the next reader.
  EXPECT_EQ(s.Position(), s.Size());

  // A leaf item writes no Effects collection: one fewer than the items with children
  // plus the component's own collection.
  std::string text = s.AsString();
  int collections = 0;
  // The search restarts one byte past each hit, so every occurrence is counted, including ones
  // that overlap.
  for (std::size_t at = text.find("\x07" "Effects\x0E"); at != std::string::npos; at = text.find("\x07" "Effects\x0E", at + 1))
    ++collections;
  EXPECT_EQ(collections, 3);  // the component's, the root item's and Kick's
}

TEST(ForceFeedbackEffectStream, BadStoredTreesRaise) {
  TForceFeedbackEffects tree(nullptr);
  // Not a resource frame.
  TMemoryStream junk;
  junk.WriteBuffer("TPF0", 4);
  junk.SetPosition(0);
  // Bare component data without the frame is refused before any of it is read.
  EXPECT_THROW(tree.ReadEffects(junk), EInvalidImage);
  // A frame whose collection holds no item: the list-index error.
  TForceFeedbackEffectComponent empty(nullptr);
  // NewEffects gives the component an empty collection; reading expects at least one item in it,
  // so an empty one surfaces as EListError.
  empty.NewEffects();
  TMemoryStream none;
  WriteComponentRes(none, "ZorvaneForceFeedbackEffect", &empty);
  none.SetPosition(0);
  EXPECT_THROW(tree.ReadEffects(none), EListError);
  // Cut short.
  TForceFeedbackEffects full(nullptr);
  BuildTree(&full);
  TMemoryStream s;
  full.WriteEffects(s);
  TMemoryStream cut;
  // Dropping the last 9 bytes leaves the frame header intact but the component data incomplete, so
  // the reader runs out of data partway.
  cut.WriteBuffer(s.Memory(), s.Size() - 9);
  cut.SetPosition(0);
  EXPECT_THROW(tree.ReadEffects(cut), EReadError);
  // Nesting deeper than the stream allows is refused, not followed.
  TForceFeedbackEffects deep(nullptr);
  TForceFeedbackEffect* at = &deep;
  // Forty nested children, each under the previous one; writing succeeds, and only reading refuses
  // the depth.
  for (int i = 0; i < 40; ++i) at = new TForceFeedbackEffect(at);
  TMemoryStream d;
  deep.WriteEffects(d);
  d.SetPosition(0);
  EXPECT_THROW(tree.ReadEffects(d), EReadError);
}

TEST_F(EffectsTest, TheTreesGoThroughTheFormStream) {
  BuildTree(Joy()->Effects());
  Input->Mouse()->Effects()->SetName("MouseRoot");
  TMemoryStream s;
  {
    // The writer is scoped so it flushes into s before the reader is created below.
    TWriter w(s);
    w.WriteProperties(Input);
    w.WriteListEnd();
  }
  auto* other = new TDXInput(Form);
  s.SetPosition(0);
  {
    TReader r(s);
    while (!r.EndOfList()) r.ReadProperty(other);
  }
  ExpectSameTree(Joy()->Effects(), other->Joystick()->Effects());
  EXPECT_EQ(other->Mouse()->Effects()->Name(), "MouseRoot");
  // A device whose tree was left empty reads back empty, not with a copy of another device's tree.
  EXPECT_EQ(other->Keyboard()->Effects()->Count(), 0);
  // The Effects property copies the tree it is given.
  Input->Keyboard()->SetEffects(Joy()->Effects());
  ExpectSameTree(Joy()->Effects(), Input->Keyboard()->Effects());
}

// ---------------------------------------------------------------------------------------
// On devices

TEST_F(EffectsTest, DevicesThatCannotPushBackBuildAndMarkNothing) {
  // Attached without the force-feedback flag, so even with ForceFeedback set the joystick has no
  // device to push effects to.
  Sticks.Attach("Plain", 2, 4);
  Input->Initialize();
  Input->Mouse()->SetEnabled(true);
  Joy()->SetForceFeedback(true);
  // The tree is built on every device, including the keyboard and the mouse, which never push back
  // at all.
  for (TCustomInput* device : Input->Devices()) {
    SCOPED_TRACE(device->ClassName());
    ASSERT_TRUE(device->Initialized());
    BuildTree(device->Effects());
    // Three rounds check that repeated starts also build no device effect and leave nothing marked
    // as playing.
    for (int round = 0; round < 3; ++round) {
      device->Effects()->Start();
      EXPECT_FALSE(device->Effects()->Playing());
      EXPECT_FALSE(device->Effects()->Effects(0)->Playing());
      EXPECT_FALSE(device->Effects()->Effects(0)->HasDeviceEffect());
    }
  }
  // Nothing at all was sent to any stick's motors.
  EXPECT_TRUE(Sticks.RumbleLog().empty());
}

TEST_F(EffectsTest, ParameterBlocksOfEachKind) {
  FeedbackJoystick();
  // A child of the device's root is what gets a device effect; the root itself never does (see the
  // Start test).
  auto* e = new TForceFeedbackEffect(Joy()->Effects());
  e->SetConstant(TPoint{3000, 4000});
  e->SetEffectType(etConstantForce);
  ASSERT_TRUE(e->HasDeviceEffect());
  const TForceFeedbackEffectObject& c = e->ParameterBlock(0);
  // The magnitude is the length of the constant point: sqrt(3000² + 4000²) = 5000. The direction
  // is the negated point, (-3000, -4000).
  EXPECT_EQ(c.ConstantForce.lMagnitude, 5000);
  EXPECT_EQ(c.Directions[0], -3000);
  EXPECT_EQ(c.Directions[1], -4000);
  EXPECT_EQ(c.Header.dwSize, kDIEffectSize);
  EXPECT_EQ(c.Header.dwFlags, 0x12u);
  // The default Time of 1000 ms is stored in microseconds: 1000 × 1000 = 1000000.
  EXPECT_EQ(c.Header.dwDuration, 1000000u);
  EXPECT_EQ(c.Header.dwGain, 10000u);
  EXPECT_EQ(c.Header.dwTriggerButton, DIEB_NOTRIGGER);
  EXPECT_EQ(c.Header.cAxes, 2u);
  EXPECT_EQ(c.Header.cbTypeSpecificParams, 4u);
  // A constant force needs only block 0; block 1 stays zeroed with no effect object.
  EXPECT_EQ(e->ParameterBlock(1).Header.dwSize, 0u);
  EXPECT_EQ(e->ParameterBlock(1).Effect, nullptr);

  // Envelope times are cut to the duration; endless effects have no fade.
  e->SetTime(500);
  e->SetAttackTime(800);
  e->SetFadeTime(900);
  // The changes above were applied straight to block 0, which c still refers to. Attack 800 ms and
  // fade 900 ms are both cut to the 500 ms duration, so both read 500000 µs.
  EXPECT_EQ(c.Envelope.dwAttackTime, 500000u);
  EXPECT_EQ(c.Envelope.dwFadeTime, 500000u);
  e->SetFadeLevel(300);
  e->SetTime(-1);
  // Once endless, the attack is no longer cut and reads its full 800 ms, while the fade and its
  // level are zeroed.
  EXPECT_EQ(c.Envelope.dwAttackTime, 800000u);
  EXPECT_EQ(c.Envelope.dwFadeTime, 0u);
  EXPECT_EQ(c.Envelope.dwFadeLevel, 0u);
  EXPECT_EQ(c.Header.dwDuration, INFINITE);
  // Milliseconds beyond 32 bits of microseconds stop short of "endless" instead of wrapping.
  e->SetTime(5000000);
  e->SetAttackTime(4500000);
  // 5000000 ms is 5 × 10⁹ µs, above the 32-bit maximum of about 4.29 × 10⁹, so duration and attack
  // saturate one below INFINITE.
  EXPECT_EQ(c.Header.dwDuration, INFINITE - 1);
  EXPECT_EQ(c.Envelope.dwAttackTime, INFINITE - 1);
  e->SetTime(-1);
  e->SetConstant(TPoint{-10000, 10000});  // the length, to the nearest
  // sqrt(10000² + 10000²) ≈ 14142.1, rounded to 14142.
  EXPECT_EQ(c.ConstantForce.lMagnitude, 14142);

  e->SetPeriod(25);
  e->SetEffectType(etPeriodic);
  ASSERT_TRUE(e->HasDeviceEffect());
  GUID guid{};
  e->ParameterBlock(0).Effect->GetEffectGuid(&guid);
  EXPECT_TRUE(guid == GUID_Sine);  // the device's first periodic effect
  // The period also goes from milliseconds to microseconds: 25 ms → 25000.
  EXPECT_EQ(c.Periodic.dwPeriod, 25000u);
  EXPECT_EQ(c.Header.cbTypeSpecificParams, 16u);

  e->SetConstant(TPoint{-7, 8});
  // A condition uses both blocks, one per axis. The constant gives each axis its offset and the
  // condition point gives its coefficient.
  e->SetCondition(TPoint{100, -200});
  e->SetEffectType(etCondition);
  const TForceFeedbackEffectObject& y = e->ParameterBlock(1);
  ASSERT_NE(c.Effect, nullptr);
  ASSERT_NE(y.Effect, nullptr);
  e->ParameterBlock(0).Effect->GetEffectGuid(&guid);
  EXPECT_TRUE(guid == GUID_Spring);
  EXPECT_EQ(c.Header.cAxes, 1u);
  EXPECT_EQ(c.Axes[0], 0u);
  EXPECT_EQ(y.Axes[0], 4u);  // the second block drives Y
  EXPECT_EQ(c.Condition.lOffset, -7);
  EXPECT_EQ(c.Condition.lPositiveCoefficient, 100);
  // The negative coefficient is the positive one negated: 100 on X gives -100.
  EXPECT_EQ(c.Condition.lNegativeCoefficient, -100);
  EXPECT_EQ(y.Condition.lOffset, 8);
  EXPECT_EQ(y.Condition.lPositiveCoefficient, -200);
  EXPECT_EQ(y.Header.cbTypeSpecificParams, 24u);

  e->SetEffectType(etNone);
  // Going back to etNone removes the device effect.
  EXPECT_FALSE(e->HasDeviceEffect());
}

TEST_F(EffectsTest, StartPlaysTheTreeUntilItsTimeRunsOut) {
  FeedbackJoystick();
  // The stick must be acquired first, or Start would first have to acquire it (see the next test).
  Input->Update();  // acquires the joystick
  auto* e = new TForceFeedbackEffect(Joy()->Effects());
  e->SetConstant(TPoint{0, 6000});
  e->SetTime(300);
  e->SetEffectType(etConstantForce);
  auto* endless = new TForceFeedbackEffect(e);
  endless->SetTime(-1);
  endless->SetPeriod(10);
  endless->SetConstant(TPoint{2000, 0});
  endless->SetEffectType(etPeriodic);
  Joy()->Effects()->Start();
  EXPECT_TRUE(e->Playing());
  EXPECT_TRUE(endless->Playing());
  // Start on the root starts every child. The root reports not playing because it has no effect of
  // its own.
  EXPECT_TRUE(Joy()->Effects()->Playing() == false);  // the root has no effect of its own
  // Levels scale from 0..10000 to 0..65535: 6000 gives 39321 on the low motor, and the periodic
  // child's 2000 gives 13107 on the high one.
  EXPECT_EQ(Low(), 39321);  // 6000 on the big motor
  EXPECT_EQ(Sticks.RumbleLog().back().High, 13107);
  // Advance moves the clock on 300 ms; the 300 ms effect then ends while the endless child plays
  // on.
  Advance(300);
  EXPECT_FALSE(e->Playing());
  EXPECT_TRUE(endless->Playing());
  // The motor level for the ended effect only drops to 0 after the next Update.
  Input->Update();
  EXPECT_EQ(Low(), 0);
  // A change of a playing effect reaches the device at once.
  endless->SetConstant(TPoint{4000, 0});
  // 4000 scales to 26214 without a new Start or Update.
  EXPECT_EQ(Sticks.RumbleLog().back().High, 26214);
  Joy()->Effects()->Stop();
  EXPECT_FALSE(endless->Playing());
  // Stop clears the high motor that the endless child was driving.
  EXPECT_EQ(Sticks.RumbleLog().back().High, 0);
}

TEST_F(EffectsTest, StartReacquiresALostDeviceOnce) {
  FeedbackJoystick();
  auto* e = new TForceFeedbackEffect(Joy()->Effects());
  e->SetConstant(TPoint{5000, 0});
  e->SetTime(-1);
  e->SetEffectType(etConstantForce);
  // Not acquired: the start acquires it and plays.
  Joy()->Device()->Unacquire();
  e->Start();
  EXPECT_TRUE(e->Playing());
  // 5000 scales to 32767.5 and is sent as 32767.
  EXPECT_EQ(Low(), 32767);
  // Pulled out: every start fails, each re-acquires once, and all of it ends.
  Sticks.Detach(StickId);
  Input->Update();
  std::size_t sent = Sticks.RumbleLog().size();
  // With the stick gone, each Start tries to re-acquire, fails and sends nothing, so the rumble
  // log does not grow.
  for (int i = 0; i < 3; ++i) Joy()->Effects()->Start();
  EXPECT_EQ(Sticks.RumbleLog().size(), sent);
}

TEST_F(EffectsTest, ActivationRestartsTheEndlessEffects) {
  FeedbackJoystick();
  Input->Update();
  auto* e = new TForceFeedbackEffect(Joy()->Effects());
  e->SetConstant(TPoint{5000, 0});
  e->SetTime(-1);
  e->SetEffectType(etConstantForce);
  Joy()->Effects()->Start();
  EXPECT_EQ(Low(), 32767);
  // Losing the device silences the motors at once, before any Update.
  DInputLoseDevice(Joy()->Device());  // taken away: it stops playing
  EXPECT_EQ(Low(), 0);
  Focus(false);
  // Losing and regaining focus re-acquires the device; the endless child is rebuilt and starts
  // again, with no Start call from the test.
  Focus(true);  // re-acquired: the child's effect is remade and, endless, restarted
  EXPECT_EQ(Low(), 32767);
  EXPECT_TRUE(e->Playing());
  // Finalising stops and releases everything.
  Input->Finalize();
  EXPECT_FALSE(e->HasDeviceEffect());
  EXPECT_EQ(Low(), 0);
}

}  // namespace
