// What the tools share: the usage and error exits, counts in words, reading a manifest
// line by line, and the numbers and names its lines hold.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace tools {

// A failure the tool reports as it stands (with the tool's name in front) and exits 1.
struct TToolError : std::exception {
  explicit TToolError(std::string M) : Message(std::move(M)) {}
  const char* what() const noexcept override { return Message.c_str(); }
  std::string Message;
};

// Writes "usage: " and Synopsis to standard error; returns the exit code 2.
int Usage(const char* Synopsis);

// Runs Work; an exception is written to standard error as "TOOL: message" and gives exit
// code 1, success 0.
int RunTool(const char* Tool, const std::function<void()>& Work);

// "1 cell", "0 cells", "2 cells": Noun takes an "s" unless N is 1.
std::string Counted(long long N, const char* Noun);

// Whether Arg may be a file operand: not empty and not an option.
inline bool IsOperand(const char* Arg) { return Arg[0] != '\0' && Arg[0] != '-'; }

// The packers' arguments: MANIFEST -o FILE, in either order, each once. False when they
// are not that.
bool ParsePackArguments(int argc, char** argv, std::string& Manifest, std::string& Out);

// Decimal digits only, at most MaxDigits of them and at most Max.
bool ParseDecimal(const std::string& Text, std::size_t MaxDigits, std::int64_t Max, std::int64_t& Value);

// The folder part of Path with its final '/', or "" when it has none.
std::string FolderOf(const std::string& Path);

// A manifest is a list of names and files: more than this is no manifest.
constexpr std::size_t MaxManifestSize = 1 << 20;

// Calls Line(Where, Words) for each line of the manifest at Path that is neither blank
// nor a comment ('#' first): Where is "PATH:LINE: " for messages, Words the line's
// words. A leading UTF-8 byte-order mark is skipped. A missing, unreadable or too large
// manifest raises TToolError before any line is handed on.
void ForEachManifestLine(const std::string& Path,
                         const std::function<void(const std::string& Where, std::vector<std::string>& Words)>& Line);

// A manifest's file operand: as written when absolute, else in the manifest's Folder.
inline std::string ManifestFile(const std::string& Folder, const std::string& File) {
  return File[0] == '/' ? File : Folder + File;
}

// Checks that Name can be stored in the Cyrillic code page and is not in Names yet (case
// folded, as lookups ignore case), and adds it. Kind names the item in the message.
void AddUniqueName(std::set<std::string>& Names, const std::string& Name, const std::string& Where,
                   const char* Kind);

}  // namespace tools
