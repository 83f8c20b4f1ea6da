// Profile (INI) files: "[Section]" headers and "Key=Value" lines, as the programs' settings
// file "game.INI" is written.
//
// The file is held as its own bytes (Windows code page 1251) and every line that a write
// does not touch is saved back byte for byte: unknown sections, keys, comments, blank lines,
// line ends and any byte the code page does not define. Text crosses into UTF-8 only at this
// class's interface: names and values passed in are UTF-8 and converted to CP1251 here,
// values read are converted back. CP1251 maps every byte, so a value read and written again
// is the same bytes.
//
// Lookups ignore the case of section and key names (Latin and Cyrillic); the first of
// duplicate sections or keys wins, and writes go to that one. Values are trimmed and lose one
// pair of enclosing quotes (" or '). Lines starting with ';' or '#' are comments; a line
// that opens with '[' but has no ']' is no section header. A UTF-8 byte-order mark at the
// start is passed over (and kept).
//
// A file that is there but cannot be read, or is larger than MaxFileSize, reads as empty
// and is never saved over: what this object holds does not stand for it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Paths.h"

namespace platform {

class TCustomIniFile {
 public:
  // Settings files are small; a larger file is taken for damage, not settings.
  static constexpr std::size_t MaxFileSize = 1 << 20;

  // Reads FileName now (found whatever the case of its name); a missing, unreadable or too
  // large file reads as an empty one.
  explicit TCustomIniFile(std::string FileName);
  virtual ~TCustomIniFile() = default;
  TCustomIniFile(const TCustomIniFile&) = delete;
  TCustomIniFile& operator=(const TCustomIniFile&) = delete;

  const std::string& FileName() const { return FFileName; }

  // How reading the file went: Ok, Missing, Unreadable or TooLarge; LoadError is the
  // system's reason for Unreadable.
  TReadResult LoadResult() const { return FLoadResult; }
  const std::string& LoadError() const { return FLoadError; }
  // Whether UpdateFile may write: not while the file is there but was not read (Unreadable,
  // TooLarge), until SetText gives the whole of its new text.
  bool MaySave() const { return FLoadResult == TReadResult::Ok || FLoadResult == TReadResult::Missing; }

  bool SectionExists(std::string_view Section) const;
  bool ValueExists(std::string_view Section, std::string_view Ident) const;
  std::string ReadString(std::string_view Section, std::string_view Ident, std::string_view Default) const;
  // Default when the key is missing or its value is not a number of the type's range.
  std::int32_t ReadInteger(std::string_view Section, std::string_view Ident, std::int32_t Default) const;
  std::int64_t ReadInt64(std::string_view Section, std::string_view Ident, std::int64_t Default) const;
  // A number: non-zero is true.
  bool ReadBool(std::string_view Section, std::string_view Ident, bool Default) const;
  // Section names in file order (first of duplicates only); key names of one section.
  std::vector<std::string> ReadSections() const;
  std::vector<std::string> ReadSection(std::string_view Section) const;

  // A value that would not read back as written (blanks at its ends, enclosing quotes) is
  // saved in quotes; line breaks inside it become blanks. Writing the value a key already
  // has leaves its line untouched.
  void WriteString(std::string_view Section, std::string_view Ident, std::string_view Value);
  void WriteInteger(std::string_view Section, std::string_view Ident, std::int64_t Value);
  void WriteBool(std::string_view Section, std::string_view Ident, bool Value);
  void EraseSection(std::string_view Section);
  void DeleteKey(std::string_view Section, std::string_view Ident);

  // Saves the whole file through a temporary file renamed over the old one; false when that
  // fails or MaySave is false (the old file is then left as it was).
  bool UpdateFile();
  bool Modified() const { return FModified; }

  // The file's bytes as they would be saved; SetText replaces them (CP1251 bytes) and with
  // them whatever the file held, so a save is allowed again.
  std::string Text() const;
  void SetText(std::string_view Bytes);

 protected:
  // Called after every change.
  virtual void Changed() {}

 private:
  enum class TLineKind { Other, Section, Pair };
  struct TLine {
    std::string Text;  // the line's bytes, without its end
    std::string Eol;   // "\r\n", "\n" or "" (last line without an end)
    TLineKind Kind = TLineKind::Other;
    std::string Name;  // section or key name, case-folded, for matching
  };

  static TLine ParseLine(std::string Text, std::string Eol);
  // Line index of the section's header, or -1.
  int FindSection(const std::string& FoldedSection) const;
  // One past the section's last line.
  int SectionEnd(int Header) const;
  int FindKey(int Header, const std::string& FoldedIdent) const;
  // The raw (CP1251) value of a key; false when missing.
  bool RawValue(std::string_view Section, std::string_view Ident, std::string& Value) const;
  const std::string& DefaultEol() const;
  void Touch();

  void Parse(std::string_view Bytes);

  std::string FFileName;
  std::string FByteOrderMark;  // kept in front of the text when the file had one
  std::vector<TLine> FLines;
  // The section last looked up: reads and writes come key after key of one section. Any
  // change to which lines there are drops it.
  struct TSectionCache {
    bool Valid = false;
    std::string Name;
    int Header = -1;
    int End = -1;
  };
  mutable TSectionCache FCache;
  TReadResult FLoadResult = TReadResult::Missing;
  std::string FLoadError;
  bool FModified = false;
};

// Writes stay in memory until UpdateFile.
class TMemIniFile : public TCustomIniFile {
 public:
  using TCustomIniFile::TCustomIniFile;
};

// Every write is saved at once, as the system's profile functions do; failures are not
// reported.
class TIniFile : public TCustomIniFile {
 public:
  using TCustomIniFile::TCustomIniFile;

 protected:
  void Changed() override { UpdateFile(); }
};

}  // namespace platform
