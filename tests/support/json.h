// JSON in tests, read by Qt's parser: nvetool's reports and the fixtures' expectation files.
#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <QString>
#include <fstream>
#include <sstream>
#include <string>

namespace nerix_test {

// The text as one JSON value; an undefined value (isUndefined) when it is not valid JSON, with
// the parser's reason in why.
inline QJsonValue ParseJson(const std::string& text, std::string* why = nullptr) {
  QJsonParseError error;
  const QJsonDocument doc =
      QJsonDocument::fromJson(QByteArray(text.data(), static_cast<qsizetype>(text.size())), &error);
  if (error.error != QJsonParseError::NoError) {
    if (why) *why = error.errorString().toStdString() + " at " + std::to_string(error.offset);
    return QJsonValue(QJsonValue::Undefined);
  }
  if (doc.isArray()) return doc.array();
  return doc.object();
}

inline QJsonValue ReadJsonFile(const std::string& path, std::string* why = nullptr) {
  std::ifstream f(path, std::ios::binary);
  if (!f) {
    if (why) *why = "cannot open " + path;
    return QJsonValue(QJsonValue::Undefined);
  }
  std::stringstream ss;
  ss << f.rdbuf();
  return ParseJson(ss.str(), why);
}

// A string value as UTF-8 (the fixtures' files).
inline std::string Str(const QJsonValue& v) { return v.toString().toStdString(); }

// A string of nvetool's reports as the bytes it stands for (each code point one byte).
inline std::string ReportBytes(const QJsonValue& v) {
  const QByteArray b = v.toString().toLatin1();
  return std::string(b.constData(), static_cast<size_t>(b.size()));
}

// The number of items of an array or members of an object.
inline size_t Size(const QJsonValue& v) {
  return static_cast<size_t>(v.isArray() ? v.toArray().size() : v.toObject().size());
}

}  // namespace nerix_test
