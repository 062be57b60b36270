#include "report.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QString>

namespace nvetool {

QJsonValue Bytes(const char* bytes) { return QString::fromLatin1(bytes ? bytes : ""); }

QJsonValue Bytes(const std::string& bytes) {
  return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

std::string BytesOf(const QJsonValue& value) {
  const QByteArray latin1 = value.toString().toLatin1();
  return std::string(latin1.constData(), static_cast<size_t>(latin1.size()));
}

namespace {
void AppendEscape(std::string& out, unsigned code) {
  char buf[12];
  std::snprintf(buf, sizeof buf, "\\u%04x", code & 0xFFFFu);
  out += buf;
}
}  // namespace

std::string JsonText(const QJsonObject& report) {
  const QByteArray json = QJsonDocument(report).toJson(QJsonDocument::Indented);
  // QJsonDocument writes valid UTF-8 and escapes only what JSON demands. Outside strings the
  // text is ASCII, so every byte from 0x7F up belongs to a character of a string: each such
  // character is written as \uXXXX (a pair of them above U+FFFF), which keeps the whole text
  // ASCII and leaves no DEL or C1 control for a terminal to act on.
  std::string out;
  out.reserve(static_cast<size_t>(json.size()));
  const auto* p = reinterpret_cast<const unsigned char*>(json.constData());
  const auto* end = p + json.size();
  while (p < end) {
    const unsigned char c = *p;
    if (c < 0x7F) {
      out.push_back(static_cast<char>(c));
      ++p;
      continue;
    }
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    if (end - p <= extra) extra = 0;  // cannot happen with QJsonDocument's output
    unsigned code = extra ? c & (0x3Fu >> extra) : c;
    for (int k = 1; k <= extra; ++k) code = code << 6 | (p[k] & 0x3Fu);
    p += 1 + extra;
    if (code > 0xFFFF) {
      code -= 0x10000;
      AppendEscape(out, 0xD800 + (code >> 10));
      AppendEscape(out, 0xDC00 + (code & 0x3FF));
    } else {
      AppendEscape(out, code);
    }
  }
  if (out.empty() || out.back() != '\n') out.push_back('\n');
  return out;
}

int PrintJson(const QJsonObject& report, std::FILE* out) {
  const std::string text = JsonText(report);
  const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
  return written && std::fflush(out) == 0 ? 0 : 1;
}

std::string Escaped(const std::string& bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (const unsigned char c : bytes) {
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(c));
    } else if (c >= 0x20 && c < 0x7F) {
      out.push_back(static_cast<char>(c));
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    }
  }
  return out;
}

std::string Shown(const char* text) {
  std::string out;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text ? text : ""); *p; ++p) {
    if (*p >= 0x20 && *p < 0x7F) {
      out.push_back(static_cast<char>(*p));
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", *p);
      out += buf;
    }
  }
  return out;
}

std::string Quoted(const std::string& bytes) { return '"' + Escaped(bytes) + '"'; }

}  // namespace nvetool
