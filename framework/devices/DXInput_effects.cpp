// Force-feedback effect trees: the nodes, their DirectInput effects, and their stored form.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "framework/devices/DXInput.h"
#include "platform/core/DelphiMath.h"

namespace framework {

namespace {

// Keeps force-feedback effects as a tree of nodes, turns each node's settings into one or two
// DirectInput effects on the device of the tree's root input, and saves or loads the tree as a
// component resource. Every setter clamps its value, returns when nothing changed, and otherwise
// rebuilds the effect blocks in BuildParameters and sends them to the device; a type change
// instead releases the device effects and creates them again. Start, Stop, Initialize and Finalize
// walk down the children, and the root's FReacquiring flag is shared by the whole tree. For
// streaming, TForceFeedbackEffectItem mirrors a node and its children in nested collections held
// by a scratch TForceFeedbackEffectComponent, and the tables at the end describe those properties
// to the streaming system.
const char* const SForceFeedbackEffectResName = "ZorvaneForceFeedbackEffect";

// Upper bound for the attack, fade and power levels, and the bound of either sign for each
// coordinate of the condition and constant points.
constexpr int kMaxLevel = 10000;

// Milliseconds to the microseconds of an effect, short of the value that means endless.
DWORD Microseconds(std::int64_t Ms) {
  // Example: 1500 ms gives 1500000 µs, and a negative time gives 0. A very long time stops one
  // short of INFINITE, so a finite effect is never read as endless.
  return static_cast<DWORD>(std::clamp<std::int64_t>(Ms * 1000, 0, static_cast<std::int64_t>(INFINITE) - 1));
}

// Each Add on the returned collection makes a TForceFeedbackEffectItem. The same factory serves
// the component's top collection and each item's list of children.
TCollection* NewItemCollection() {
  return new TCollection([](TCollection* C) -> TCollectionItem* { return new TForceFeedbackEffectItem(C); });
}

}  // namespace

// ---------------------------------------------------------------------------------------
// TForceFeedbackEffectObject

void TForceFeedbackEffectObject::Clear() {
  // Clearing zeroes Header.dwSize. The create step in CreateDeviceEffect skips a block whose size
  // is zero, so a block that BuildParameters did not fill never becomes a device effect.
  AxisCount = 0;
  Header = DIEFFECT{};
  Directions[0] = Directions[1] = 0;
  Envelope = DIENVELOPE{};
  ConstantForce = DICONSTANTFORCE{};
  Condition = DICONDITION{};
  Periodic = DIPERIODIC{};
}

// The header points into this object's own Axes, Directions, Envelope and type block, so the
// object must stay in place for as long as the header is in use. The caller fills Axes and
// Directions first. Attack time is capped at a finite duration: with a time of 1000 and an attack
// of 1500, the attack becomes 1000 ms, which is 1000000 µs. An endless effect (time -1) has no
// end, so its fade is zeroed.
void TForceFeedbackEffectObject::FillHeader(const TForceFeedbackEffect& Node, DWORD Count, DWORD TypeSize,
                                            void* TypeBlock) {
  const std::int64_t time = Node.Time();
  Envelope.dwSize = sizeof(DIENVELOPE);
  Envelope.dwAttackLevel = static_cast<DWORD>(Node.AttackLevel());
  Envelope.dwAttackTime = Microseconds(time >= 0 ? std::min<std::int64_t>(Node.AttackTime(), time) : Node.AttackTime());
  if (time == -1) {
    Envelope.dwFadeLevel = 0;
    Envelope.dwFadeTime = 0;
  } else {
    Envelope.dwFadeLevel = static_cast<DWORD>(Node.FadeLevel());
    Envelope.dwFadeTime = Microseconds(std::min<std::int64_t>(Node.FadeTime(), time));
  }
  AxisCount = Count;
  Header.dwSize = kDIEffectSize;
  // With DIEFF_OBJECTOFFSETS, Axes holds byte offsets into DIJOYSTATE2. With DIEFF_CARTESIAN,
  // Directions is read as an x/y vector.
  Header.dwFlags = DIEFF_CARTESIAN | DIEFF_OBJECTOFFSETS;
  Header.dwDuration = time == -1 ? INFINITE : Microseconds(time);
  Header.dwSamplePeriod = 0;
  // Power runs from 0 to 10000 and is passed straight through as the effect's gain.
  Header.dwGain = static_cast<DWORD>(Node.Power());
  Header.dwTriggerButton = DIEB_NOTRIGGER;
  Header.dwTriggerRepeatInterval = 0;
  Header.cAxes = AxisCount;
  Header.rgdwAxes = Axes;
  Header.rglDirection = Directions;
  Header.lpEnvelope = &Envelope;
  Header.cbTypeSpecificParams = TypeSize;
  Header.lpvTypeSpecificParams = TypeBlock;
}

// The pointer is nulled after release, so a second call does nothing.
void TForceFeedbackEffectObject::Release() {
  if (Effect) {
    Effect->Release();
    Effect = nullptr;
  }
}

// ---------------------------------------------------------------------------------------
// TForceFeedbackEffect

TForceFeedbackEffect::TForceFeedbackEffect(TForceFeedbackEffect* Parent)
    : FRoot(Parent ? Parent->FRoot : this), FParent(Parent) {
  // Both blocks exist from construction onward, so BuildParameters and Release never meet a null
  // block.
  FObjects[0] = std::make_unique<TForceFeedbackEffectObject>();
  FObjects[1] = std::make_unique<TForceFeedbackEffectObject>();
  // Joining the parent's list hands ownership to the parent, whose Clear deletes it. FRoot is the
  // top node and is shared by every node below it.
  if (Parent) Parent->FChildren.push_back(this);
  else FName = "Effects";
  // With no device effect yet, these setters only store their values. The defaults are a 1000 ms
  // effect at full power with a 50 ms period.
  SetAttackLevel(0);
  SetAttackTime(0);
  SetCondition(TPoint{0, 0});
  SetConstant(TPoint{0, 0});
  SetEffectType(etNone);
  SetFadeLevel(0);
  SetFadeTime(0);
  SetPeriod(50);
  SetPower(kMaxLevel);
  SetTime(1000);
  SetStartDelayTime(0);
}

// Children go first. Then this node's device effects are released, and last it leaves the parent's
// list, which lets the parent's Clear loop move on.
TForceFeedbackEffect::~TForceFeedbackEffect() {
  Clear();
  ReleaseDeviceEffects();
  if (FParent) std::erase(FParent->FChildren, this);
}

// Returns null unless the top node is a TForceFeedbackEffects, which is the only type here that
// carries an input.
TForceFeedbackEffects* TForceFeedbackEffect::Root() const { return dynamic_cast<TForceFeedbackEffects*>(FRoot); }

TForceFeedbackEffect* TForceFeedbackEffect::Effects(int Index) const {
  // An index outside 0..Count()-1 throws EListError and is never clamped.
  if (Index < 0 || Index >= Count()) throw EListError(Format("List index out of bounds (%d)", Index));
  return FChildren[static_cast<std::size_t>(Index)];
}

void TForceFeedbackEffect::Clear() {
  while (!FChildren.empty()) delete FChildren.back();  // each leaves the list itself
}

// Makes a deep copy: the settings, then a fresh copy of every child subtree. A source that is not
// a node goes to the base Assign.
void TForceFeedbackEffect::Assign(TPersistent* Source) {
  auto* src = dynamic_cast<TForceFeedbackEffect*>(Source);
  if (!src) {
    TPersistent::Assign(Source);
    return;
  }
  // Without this check, the Clear below would delete the source's own children before they were
  // copied.
  if (src == this) return;
  Clear();
  // Setting etNone first stops this node and releases its device effects. The settings that follow
  // are then only stored, until the source's type is set and the effects are built.
  SetEffectType(etNone);
  SetName(src->Name());
  SetAttackLevel(src->AttackLevel());
  SetAttackTime(src->AttackTime());
  SetConstant(src->Constant());
  SetCondition(src->Condition());
  SetEffectType(src->EffectType());
  SetFadeLevel(src->FadeLevel());
  SetFadeTime(src->FadeTime());
  SetPeriod(src->Period());
  SetPower(src->Power());
  SetTime(src->Time());
  SetStartDelayTime(src->StartDelayTime());
  SetEffectType(src->EffectType());
  // The copy recurses: each new child copies one source child, along with all of that child's
  // descendants.
  for (TForceFeedbackEffect* child : src->FChildren) {
    // Built in place: the child joins this node's list as it is made.
    auto* copy = new TForceFeedbackEffect(this);
    copy->Assign(child);
  }
}

// Levels are clamped to 0..10000: for example, -5 becomes 0 and 12000 becomes 10000.
void TForceFeedbackEffect::SetAttackLevel(int Value) {
  Value = std::clamp(Value, 0, kMaxLevel);
  if (Value == FAttackLevel) return;
  FAttackLevel = Value;
  UpdateParameters();
}

// Times are in milliseconds. A negative time becomes 0.
void TForceFeedbackEffect::SetAttackTime(int Value) {
  Value = std::max(Value, 0);
  if (Value == FAttackTime) return;
  FAttackTime = Value;
  UpdateParameters();
}

void TForceFeedbackEffect::SetCondition(TPoint Value) {
  // Each coordinate is clamped on its own: {12000, -300} becomes {10000, -300}.
  Value = TPoint{std::clamp(Value.X, -kMaxLevel, kMaxLevel), std::clamp(Value.Y, -kMaxLevel, kMaxLevel)};
  if (Value == FCondition) return;
  FCondition = Value;
  if (HasDeviceEffect()) UpdateParameters();
}

void TForceFeedbackEffect::SetConstant(TPoint Value) {
  Value = TPoint{std::clamp(Value.X, -kMaxLevel, kMaxLevel), std::clamp(Value.Y, -kMaxLevel, kMaxLevel)};
  if (Value == FConstant) return;
  FConstant = Value;
  if (HasDeviceEffect()) UpdateParameters();
}

void TForceFeedbackEffect::SetEffectType(TForceFeedbackEffectType Value) {
  // A value outside the enum's range becomes etNone. A real change stops the node and rebuilds its
  // device effects for the new type.
  if (Value < etNone || Value > etCondition) Value = etNone;
  if (Value == FEffectType) return;
  FEffectType = Value;
  Stop();
  CreateDeviceEffect();
}

void TForceFeedbackEffect::SetFadeLevel(int Value) {
  Value = std::clamp(Value, 0, kMaxLevel);
  if (Value == FFadeLevel) return;
  FFadeLevel = Value;
  UpdateParameters();
}

void TForceFeedbackEffect::SetFadeTime(int Value) {
  Value = std::max(Value, 0);
  if (Value == FFadeTime) return;
  FFadeTime = Value;
  UpdateParameters();
}

void TForceFeedbackEffect::SetPeriod(int Value) {
  Value = std::max(Value, 0);
  if (Value == FPeriod) return;
  FPeriod = Value;
  UpdateParameters();
}

void TForceFeedbackEffect::SetPower(int Value) {
  Value = std::clamp(Value, 0, kMaxLevel);
  if (Value == FPower) return;
  FPower = Value;
  UpdateParameters();
}

void TForceFeedbackEffect::SetTime(int Value) {
  // -1 means endless and is kept as it is. Any other negative value becomes 0. A change stops
  // playback, because the new duration applies only from the next start.
  if (Value < 0 && Value != -1) Value = 0;
  if (Value == FTime) return;
  FTime = Value;
  Stop();
  UpdateParameters();
}

void TForceFeedbackEffect::SetStartDelayTime(int Value) {
  // A change stops the node. BuildParameters does not read this field.
  Value = std::max(Value, 0);
  if (Value == FStartDelayTime) return;
  FStartDelayTime = Value;
  Stop();
  UpdateParameters();
}

// Rebuilds both blocks from the node's fields. Magnitude is the rounded length of the constant
// point: {3000, 4000} gives 5000. The direction is that point negated, {-3000, -4000}, so the
// magnitude sets the strength and the negated vector sets the direction.
void TForceFeedbackEffect::BuildParameters() {
  TForceFeedbackEffectObject& first = *FObjects[0];
  TForceFeedbackEffectObject& second = *FObjects[1];
  first.Clear();
  second.Clear();
  const double x = FConstant.X, y = FConstant.Y;
  const auto magnitude = static_cast<LONG>(Round(std::sqrt(x * x + y * y)));
  switch (FEffectType) {
    case etConstantForce:
      first.Axes[0] = offsetof(DIJOYSTATE2, lX);
      first.Axes[1] = offsetof(DIJOYSTATE2, lY);
      first.Directions[0] = -FConstant.X;
      first.Directions[1] = -FConstant.Y;
      first.ConstantForce.lMagnitude = magnitude;
      first.FillHeader(*this, 2, sizeof(DICONSTANTFORCE), &first.ConstantForce);
      break;
    case etPeriodic:
      first.Axes[0] = offsetof(DIJOYSTATE2, lX);
      first.Axes[1] = offsetof(DIJOYSTATE2, lY);
      first.Directions[0] = -FConstant.X;
      first.Directions[1] = -FConstant.Y;
      // Magnitude, zero offset, zero phase, and the period in µs: 50 ms becomes 50000.
      first.Periodic = DIPERIODIC{static_cast<DWORD>(magnitude), 0, 0, Microseconds(FPeriod)};
      first.FillHeader(*this, 2, sizeof(DIPERIODIC), &first.Periodic);
      break;
    // A condition acts on one axis per effect, so X goes in the first block and Y in the second.
    // The constant coordinate becomes the offset. The condition coordinate becomes the positive
    // coefficient, and its negation the negative coefficient: X = 2000 gives +2000 and -2000.
    case etCondition:
      first.Axes[0] = offsetof(DIJOYSTATE2, lX);
      first.Condition = DICONDITION{FConstant.X, FCondition.X, -FCondition.X, 0, 0, 0};
      first.FillHeader(*this, 1, sizeof(DICONDITION), &first.Condition);
      second.Axes[0] = offsetof(DIJOYSTATE2, lY);
      second.Condition = DICONDITION{FConstant.Y, FCondition.Y, -FCondition.Y, 0, 0, 0};
      second.FillHeader(*this, 1, sizeof(DICONDITION), &second.Condition);
      break;
    // Both blocks stay cleared, so no device effect is made.
    case etNone:
      break;
  }
}

void TForceFeedbackEffect::ReleaseDeviceEffects() {
  FObjects[0]->Release();
  FObjects[1]->Release();
}

// Always releases the old effects first. New ones are made only when the root's input has an
// IDirectInputDevice2, is a force-feedback device with force feedback turned on, and the type is
// not etNone.
void TForceFeedbackEffect::CreateDeviceEffect() {
  ReleaseDeviceEffects();
  TForceFeedbackEffects* root = Root();
  TCustomInput* input = root ? root->Input() : nullptr;
  if (!input || !input->Device2() || !input->ForceFeedbackDevice() || !input->ForceFeedback() ||
      FEffectType == etNone)
    return;
  BuildParameters();
  IDirectInputDevice2* device = input->Device2();
  auto create = [device](const GUID& Guid, TForceFeedbackEffectObject& Block) {
    if (Block.Header.dwSize == 0) return;
    IDirectInputEffect* effect = nullptr;
    // An effect is kept only when the HRESULT is non-negative, meaning success, and a pointer came
    // back. If creation fails, the block stays empty and HasDeviceEffect's result depends on the
    // other block.
    if (device->CreateEffect(Guid, &Block.Header, &effect, nullptr) >= 0 && effect) Block.Effect = effect;
  };
  // The device's first effect of a type.
  auto firstOfType = [device](DWORD Type, GUID& Guid) {
    struct TFind {
      bool Found = false;
      GUID Guid{};
    } find;
    device->EnumEffects(
        [](const DIEFFECTINFOA* Info, void* Ref) -> BOOL {
          auto* f = static_cast<TFind*>(Ref);
          f->Found = true;
          f->Guid = Info->guid;
          return DIENUM_STOP;
        },
        &find, Type);
    Guid = find.Guid;
    return find.Found;
  };
  GUID guid{};
  switch (FEffectType) {
    case etConstantForce: create(GUID_ConstantForce, *FObjects[0]); break;
    case etPeriodic:
      if (firstOfType(DIEFT_PERIODIC, guid)) create(guid, *FObjects[0]);
      break;
    case etCondition:
      if (firstOfType(DIEFT_CONDITION, guid)) {
        create(guid, *FObjects[0]);
        create(guid, *FObjects[1]);
      }
      break;
    case etNone: break;
  }
  // An endless node still flagged as playing is started again on its new effects. For a timed
  // node, Playing asks the device, so its run is not restarted here.
  if (Playing() && FTime == -1) Start();
}

void TForceFeedbackEffect::UpdateParameters() {
  if (!HasDeviceEffect()) return;
  BuildParameters();
  // Every parameter is sent each time, because BuildParameters has just rebuilt the whole header.
  DWORD flags = DIEP_DURATION | DIEP_SAMPLEPERIOD | DIEP_GAIN | DIEP_TRIGGERBUTTON | DIEP_TRIGGERREPEATINTERVAL |
                DIEP_DIRECTION | DIEP_ENVELOPE | DIEP_TYPESPECIFICPARAMS;
  // DIEP_START restarts a running effect with the new parameters. Without it, the change would not
  // be heard until the next Start.
  if (Playing()) flags |= DIEP_START;
  for (auto& block : FObjects)
    if (block->Effect) block->Effect->SetParameters(&block->Header, flags);
}

void TForceFeedbackEffect::Start() {
  // Children are started before this node, including when this node has no effect of its own.
  for (std::size_t i = 0; i < FChildren.size(); ++i) FChildren[i]->Start();
  // Device effects are made on demand. A node that still has none, such as an etNone node, is left
  // unflagged and does not play.
  if (!HasDeviceEffect()) {
    CreateDeviceEffect();
    if (!HasDeviceEffect()) return;
  }
  TForceFeedbackEffects* root = Root();
  for (auto& block : FObjects) {
    if (!block->Effect) continue;
    // Plays one iteration with no flags.
    HRESULT hr = block->Effect->Start(1, 0);
    if ((hr == DIERR_INPUTLOST || hr == DIERR_NOTACQUIRED) && root && root->Input() && !FRoot->FReacquiring) {
      // One re-acquire per start: the re-acquire restarts the endless effects of the
      // tree, and those starts must not re-acquire in turn.
      FRoot->FReacquiring = true;
      try {
        root->Input()->Reacquire();
      } catch (...) {
        FRoot->FReacquiring = false;
        throw;
      }
      FRoot->FReacquiring = false;
      // One retry after the re-acquire; its result is not checked.
      if (block->Effect) block->Effect->Start(1, 0);
    }
  }
  // The flag is set even when a block's start failed. For a timed node, the next Playing call asks
  // the device and clears the flag.
  FPlaying = true;
}

// This node's own effects are stopped only while it counts as playing. The children are always
// told to stop.
void TForceFeedbackEffect::Stop() {
  if (Playing()) {
    FPlaying = false;
    for (auto& block : FObjects)
      if (block->Effect) block->Effect->Stop();
  }
  for (TForceFeedbackEffect* child : FChildren) child->Stop();
}

// An endless node counts as playing while its flag is set. A timed node asks each block's status
// from the device. When no block reports playing, the flag is cleared, so later calls return at
// once.
bool TForceFeedbackEffect::Playing() {
  if (!FPlaying) return false;
  if (FTime == -1) return true;
  for (auto& block : FObjects) {
    DWORD status = 0;
    if (block->Effect && block->Effect->GetEffectStatus(&status) == DI_OK && (status & DIEGES_PLAYING)) return true;
  }
  FPlaying = false;
  return false;
}

// Creates the effects of this node and of every descendant, top down.
void TForceFeedbackEffect::Initialize() {
  CreateDeviceEffect();
  for (TForceFeedbackEffect* child : FChildren) child->Initialize();
}

// Children are finalized even when this node's own Stop or release throws; the exception then goes
// on up.
void TForceFeedbackEffect::Finalize() {
  try {
    Stop();
    ReleaseDeviceEffects();
  } catch (...) {
    for (TForceFeedbackEffect* child : FChildren) child->Finalize();
    throw;
  }
  for (TForceFeedbackEffect* child : FChildren) child->Finalize();
}

// Runs after the device is acquired again. An endless node that was playing restarts. Each child
// is rebuilt through Initialize, and CreateDeviceEffect then restarts any endless child that was
// playing.
void TForceFeedbackEffect::AfterAcquire() {
  if (FPlaying && FTime == -1) Start();
  for (TForceFeedbackEffect* child : FChildren) child->Initialize();
}

// ---------------------------------------------------------------------------------------
// TForceFeedbackEffects

TForceFeedbackEffects::TForceFeedbackEffects(TCustomInput* Input)
    : TForceFeedbackEffect(nullptr), FInput(Input), FComponent(std::make_unique<TForceFeedbackEffectComponent>(nullptr)) {}

TForceFeedbackEffects::~TForceFeedbackEffects() {
  // The children go while this is still the tree's root.
  Clear();
}

// One binary property named Effects carries the whole tree, through the reader and writer below.
void TForceFeedbackEffects::DefineProperties(TFiler* Filer) {
  Filer->DefineBinaryProperty(
      "Effects", [this](TStream& Stream) { ReadEffects(Stream); }, [this](TStream& Stream) { WriteEffects(Stream); },
      true);
}

// The tree is cleared, and a fresh collection is filled from the stream. The first item then
// overwrites this root, and its nested collections add the children. The scratch collection is
// freed on both the normal and the exception path.
void TForceFeedbackEffects::ReadEffects(TStream& Stream) {
  Clear();
  FComponent->NewEffects();
  try {
    ReadComponentRes(Stream, FComponent.get());
    // The item is not a node, so TForceFeedbackEffect::Assign hands it to the base
    // TPersistent::Assign.
    Assign(FComponent->Effects()->Items(0));
  } catch (...) {
    FComponent->FreeEffects();
    throw;
  }
  FComponent->FreeEffects();
}

// A single item mirrors the whole tree, because the item's Assign fills the nested collections for
// every child. It is written under SForceFeedbackEffectResName, and the scratch collection is
// freed afterward whether or not the write succeeded.
void TForceFeedbackEffects::WriteEffects(TStream& Stream) {
  FComponent->NewEffects();
  try {
    auto* item = static_cast<TForceFeedbackEffectItem*>(FComponent->Effects()->Add());
    item->Assign(this);
    WriteComponentRes(Stream, SForceFeedbackEffectResName, FComponent.get());
  } catch (...) {
    FComponent->FreeEffects();
    throw;
  }
  FComponent->FreeEffects();
}

// ---------------------------------------------------------------------------------------
// Stream mirror

TForceFeedbackEffectItem::TForceFeedbackEffectItem(TCollection* Collection)
    : TCollectionItem(Collection), FEffects(NewItemCollection()) {}

TForceFeedbackEffectItem::~TForceFeedbackEffectItem() = default;

// Copies a node's fields into this item, then replaces the child collection with one item per
// child. Each new item's Assign recurses in turn.
void TForceFeedbackEffectItem::Assign(TPersistent* Source) {
  auto* node = dynamic_cast<TForceFeedbackEffect*>(Source);
  if (!node) {
    TCollectionItem::Assign(Source);
    return;
  }
  Name = node->Name();
  EffectType = node->EffectType();
  AttackLevel = node->AttackLevel();
  AttackTime = node->AttackTime();
  ConditionX = node->Condition().X;
  ConditionY = node->Condition().Y;
  ConstantX = node->Constant().X;
  ConstantY = node->Constant().Y;
  FadeLevel = node->FadeLevel();
  FadeTime = node->FadeTime();
  Period = node->Period();
  Power = node->Power();
  Time = node->Time();
  StartDelayTime = node->StartDelayTime();
  FEffects->Clear();
  for (int i = 0; i < node->Count(); ++i) FEffects->Add()->Assign(node->Effects(i));
}

// Sets the type to etNone first and to the stored type last, so the device effect is built once,
// after all values are in place. Stored children are added after whatever children the node
// already has.
void TForceFeedbackEffectItem::AssignTo(TPersistent* Dest) {
  auto* node = dynamic_cast<TForceFeedbackEffect*>(Dest);
  if (!node) {
    TCollectionItem::AssignTo(Dest);
    return;
  }
  node->SetEffectType(etNone);
  node->SetName(Name);
  node->SetAttackLevel(AttackLevel);
  node->SetAttackTime(AttackTime);
  node->SetCondition(TPoint{ConditionX, ConditionY});
  node->SetConstant(TPoint{ConstantX, ConstantY});
  node->SetFadeLevel(FadeLevel);
  node->SetFadeTime(FadeTime);
  node->SetPeriod(Period);
  node->SetPower(Power);
  node->SetTime(Time);
  node->SetStartDelayTime(StartDelayTime);
  node->SetEffectType(EffectType);
  for (int i = 0; i < FEffects->Count(); ++i) {
    // The new child joins the node's list in its constructor, so the node's Clear or destructor
    // deletes it.
    auto* child = new TForceFeedbackEffect(node);  // owned by node from here on
    child->Assign(FEffects->Items(i));
  }
}

TForceFeedbackEffectComponent::~TForceFeedbackEffectComponent() = default;

void TForceFeedbackEffectComponent::SetEffects(TCollection* Value) {
  // The contents of Value are copied into this component's collection. The call is ignored when
  // there is no collection yet, or when Value is that same collection.
  if (FEffects && Value != FEffects.get()) FEffects->Assign(Value);
}

// Replaces any current collection with an empty one, which frees the old collection.
void TForceFeedbackEffectComponent::NewEffects() { FEffects.reset(NewItemCollection()); }

// ---------------------------------------------------------------------------------------
// Stream tables

namespace {

using namespace platform::props;

// Names in the order of the type's values, so a stored index maps back to the same value.
const TEnumInfo kEffectTypeNames{{"etNone", "etConstantForce", "etPeriodic", "etCondition"}};

// Published without a default: always written.
TPropInfo Always(TPropInfo P) {
  P.HasDefault = false;
  return P;
}

// The same member pointer serves as both getter and setter, so the field is read and written
// directly.
TPropInfo ItemInt(const char* Name, int TForceFeedbackEffectItem::*Field) {
  return Int<TForceFeedbackEffectItem>(Name, Field, Field);
}

// The root type is registered by name only, with no parent name and no properties; its tree
// travels through DefineProperties.
const TClassRegistration kEffectsClass{TClassInfo("TForceFeedbackEffects", "", {})};

const TClassRegistration kEffectItemClass{[] {
  using T = TForceFeedbackEffectItem;
  TClassInfo info;
  info.Name = "TForceFeedbackEffectItem";
  info.Props = {
      String<T>("Name", &T::Name, &T::Name),
      Always(Enum<T>(
          "EffectType", [](T& I) { return static_cast<std::int64_t>(I.EffectType); },
          [](T& I, std::int64_t V) {
            // A stored value outside the type's range is clamped to it: 7 becomes etCondition, and
            // -2 becomes etNone.
            I.EffectType = static_cast<TForceFeedbackEffectType>(std::clamp<std::int64_t>(V, etNone, etCondition));
          },
          kEffectTypeNames, etNone)),
      ItemInt("AttackLevel", &T::AttackLevel),
      ItemInt("AttackTime", &T::AttackTime),
      ItemInt("ConditionX", &T::ConditionX),
      ItemInt("ConditionY", &T::ConditionY),
      ItemInt("ConstantX", &T::ConstantX),
      ItemInt("ConstantY", &T::ConstantY),
      ItemInt("FadeLevel", &T::FadeLevel),
      ItemInt("FadeTime", &T::FadeTime),
      ItemInt("Period", &T::Period),
      ItemInt("Power", &T::Power),
      ItemInt("Time", &T::Time),
      ItemInt("StartDelayTime", &T::StartDelayTime),
      StoredWhen(Object<T>("Effects", &T::Effects, &T::SetEffects),
                 [](TPersistent* P) {
                   // The child collection is written only when it has at least one item.
                   auto* item = dynamic_cast<T*>(P);
                   return item && item->Effects()->Count() > 0;
                 }),
  };
  return info;
}()};

const TClassRegistration kEffectComponentClass{[] {
  using T = TForceFeedbackEffectComponent;
  TClassInfo info;
  info.Name = "TForceFeedbackEffectComponent";
  info.ParentName = "TComponent";
  info.Props = {Object<T>("Effects", &T::Effects, &T::SetEffects)};
  // Lets the streaming system make the component when it reads a resource of this class.
  info.CreateComponent = [](TComponent* Owner) -> TComponent* { return new T(Owner); };
  return info;
}()};

}  // namespace

}  // namespace framework
