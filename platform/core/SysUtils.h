// Exceptions and the string helpers of the run-time library that the ported code uses.
// Strings are UTF-8 in memory; case-insensitive comparison folds through the fixed
// CP1251 table, so Cyrillic names compare as they did in the original code page.
#pragma once

#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>
#include <type_traits>

namespace platform {

// The run-time library's plain exception: a message and nothing else.
class Exception : public std::exception {
 public:
  explicit Exception(std::string Message) : FMessage(std::move(Message)) {}
  const std::string& Message() const { return FMessage; }
  const char* what() const noexcept override { return FMessage.c_str(); }

 private:
  std::string FMessage;
};

#define ORB_DECLARE_EXCEPTION(Name, Base)            \
  class Name : public Base {                         \
   public:                                           \
    using Base::Base;                                \
  }

ORB_DECLARE_EXCEPTION(EConvertError, Exception);
ORB_DECLARE_EXCEPTION(EStreamError, Exception);
ORB_DECLARE_EXCEPTION(EReadError, EStreamError);
ORB_DECLARE_EXCEPTION(EWriteError, EStreamError);
ORB_DECLARE_EXCEPTION(EFileStreamError, EStreamError);
ORB_DECLARE_EXCEPTION(EFCreateError, EFileStreamError);
ORB_DECLARE_EXCEPTION(EFOpenError, EFileStreamError);
ORB_DECLARE_EXCEPTION(EListError, Exception);
ORB_DECLARE_EXCEPTION(EOutOfResources, Exception);
ORB_DECLARE_EXCEPTION(EInvalidOperation, Exception);
ORB_DECLARE_EXCEPTION(EComponentError, Exception);

namespace detail {
template <class T>
decltype(auto) FormatArg(const T& v) {
  if constexpr (std::is_same_v<T, std::string>) {
    return v.c_str();
  } else if constexpr (std::is_same_v<T, std::string_view>) {
    static_assert(!std::is_same_v<T, std::string_view>, "pass std::string, not string_view");
    return v;
  } else {
    return v;
  }
}
}  // namespace detail

// printf-style formatting into a std::string; std::string arguments may be passed as they are.
template <class... Args>
std::string Format(const char* Fmt, const Args&... args) {
  int n = std::snprintf(nullptr, 0, Fmt, detail::FormatArg(args)...);
  if (n <= 0) return std::string();
  std::string out(static_cast<std::size_t>(n), '\0');
  std::snprintf(out.data(), out.size() + 1, Fmt, detail::FormatArg(args)...);
  return out;
}

std::string IntToStr(std::int64_t Value);
// Decimal or $hex, optional sign, surrounding blanks not allowed (as the run-time library).
bool TryStrToInt(std::string_view S, std::int32_t& Value);
bool TryStrToInt64(std::string_view S, std::int64_t& Value);
// Raises EConvertError "'%s' is not a valid integer value".
std::int32_t StrToInt(std::string_view S);
std::int64_t StrToInt64(std::string_view S);
std::int32_t StrToIntDef(std::string_view S, std::int32_t Default);

std::string Trim(std::string_view S);
// ASCII-only case mapping.
std::string LowerCase(std::string_view S);
std::string UpperCase(std::string_view S);
// Locale-aware case mapping and comparison: the fixed CP1251 fold applied to UTF-8 text.
std::string AnsiLowerCase(std::string_view S);
std::string AnsiUpperCase(std::string_view S);
int AnsiCompareText(std::string_view A, std::string_view B);
bool AnsiSameText(std::string_view A, std::string_view B);
bool SameText(std::string_view A, std::string_view B);

}  // namespace platform
