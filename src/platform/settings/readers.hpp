// Readers of the settings-file formats: each turns a file's text into its top-level settings.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "platform/sys/result.hpp"

namespace quillmoor::platform::settings {

/// The settings a file gives: key in lower case to value as text.
using Values = std::map<std::string, std::string>;

/// Records one setting; keys differing only in case are one key, the later one wins.
void putSetting(Values& values, std::string_view key, std::string value);

/// Appends what a backslash escape stands for when `letter` is one every quoting format knows
/// (n, t, r, a double quote, a backslash); false, appending nothing, for any other letter.
bool appendCommonEscape(char letter, std::string& out);

/// A reader of one format.
using Reader = sys::Result<Values> (*)(std::string_view text);

/// How deeply any reader lets values nest before it refuses the file. Settings files are flat;
/// the bound keeps recursive parsers (and whatever walks their result) off the end of the stack.
inline constexpr int maxNesting = 64;

/// A JSON object's top-level string, number and boolean members.
sys::Result<Values> readJson(std::string_view text);
/// A TOML document's top-level string, number, boolean and date/time keys.
sys::Result<Values> readToml(std::string_view text);
/// A YAML mapping's top-level scalar keys; plain booleans and numbers in canonical form.
sys::Result<Values> readYaml(std::string_view text);
/// Every key of an INI file as "section.key"; keys before any section belong to "DEFAULT".
sys::Result<Values> readIni(std::string_view text);
/// A properties file's `key=value`, `key: value` and `key value` lines.
sys::Result<Values> readProperties(std::string_view text);
/// A dotenv file's `NAME=value` lines (optionally after `export`), with quoting.
sys::Result<Values> readDotenv(std::string_view text);
/// An HCL file's top-level `key = value` attributes; blocks and lists are skipped.
sys::Result<Values> readHcl(std::string_view text);

/// A number's decimal text: integers as digits, others in the shortest fixed-point form that
/// reads back as the same value ("1000" for 1e3, "0.5"); infinities and NaN as "inf"/"nan".
std::string decimalText(double value);
/// An integer's decimal text.
std::string decimalText(std::int64_t value);

}  // namespace quillmoor::platform::settings
