// Reads arbitrary bytes as a component resource into a root with every kind of property.
// The first byte picks whether the error hook skips what fails. Whatever reads must write,
// and writing what was read back must give the same bytes again.
#include <cstdint>
#include <cstdlib>

#include "tests/platform/toolkit/StreamingFixture.h"

using namespace platform;
using namespace fixture;

namespace {
std::vector<std::uint8_t> Write(TComponent* Root) {
  TMemoryStream s;
  WriteComponent(s, Root);
  return s.Bytes();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  if (Size < 1) return 0;
  bool skip = Data[0] & 1;
  TBytesStream s(Data + 1, static_cast<std::int64_t>(Size - 1));
  TFixRoot root;
  try {
    ReadResHeader(s);
    TReader r(s);
    if (skip) r.OnError = [](TReader&, const std::string&, bool& Handled) { Handled = true; };
    r.ReadRootComponent(&root);
  } catch (const Exception&) {
    return 0;
  }
  std::vector<std::uint8_t> first = Write(&root);
  TFixRoot again;
  ReadRoot(first, &again);  // must not raise: it is our own output
  if (Write(&again) != first) std::abort();
  return 0;
}
