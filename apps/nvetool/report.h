// The report model of nvetool's listings. A command fills one JSON object tree (QJsonObject)
// with what it found and hands it to one of two printers: PrintJson for scripts, or the
// command's own text layout, which reads the same tree. Names and strings that come from files
// enter the tree through Bytes() and leave it through Escaped()/Quoted() or PrintJson, so no
// byte of a file reaches the terminal raw in either form.
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <cstdio>
#include <string>

namespace nvetool {

// A byte string as a JSON string. Names in files have no declared encoding and need not be
// UTF-8, so each byte is carried as the code point of the same value (a Latin-1 reading): any
// byte sequence, including invalid UTF-8, gets a string that BytesOf() turns back into exactly
// those bytes. A script that knows the names are UTF-8 re-encodes the code points as bytes.
QJsonValue Bytes(const char* bytes);
QJsonValue Bytes(const std::string& bytes);
std::string BytesOf(const QJsonValue& value);

// The JSON text of a report: QJsonDocument's indented form, with every character from U+007F
// up written as \uXXXX, so the text is ASCII and the JSON shown on a terminal cannot steer it
// (no DEL, no C1 control). Ends with a newline.
std::string JsonText(const QJsonObject& report);

// Writes JsonText to out. 0 on success, 1 when the output could not be written.
int PrintJson(const QJsonObject& report, std::FILE* out = stdout);

// Bytes for a text line: printable ASCII as it is, a double quote and a backslash behind a
// backslash, every other byte (control bytes, DEL, bytes above 0x7F) as \xNN.
std::string Escaped(const std::string& bytes);
// Escaped and in double quotes.
std::string Quoted(const std::string& bytes);
inline std::string Quoted(const char* bytes) { return Quoted(std::string(bytes ? bytes : "")); }
inline std::string Quoted(const QJsonValue& value) { return Quoted(BytesOf(value)); }

// A command-line path or other outside text inside a message: every byte outside printable
// ASCII as \xNN; quotes and backslashes stay as they are, so messages read as before.
std::string Shown(const char* text);

}  // namespace nvetool
