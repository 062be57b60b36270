// Just enough JSON to read the fixtures' expectation files (oracle.json, generated/*.json):
// objects, arrays, strings without escapes beyond \" \\ \/ \n \t \uXXXX (ASCII), numbers,
// true, false, null. Test code only: a malformed file fails the test that reads it.
#pragma once

#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace minijson {

// One parsed JSON value and, through items and members, the tree below it. kind tells which field
// was filled; the others keep their defaults, so a null reads as false, 0, empty text and size 0.
struct Value {
  enum Kind { Null, Bool, Number, String, Array, Object } kind = Null;
  bool boolean = false;
  double number = 0;
  std::string text;
  std::vector<Value> items;
  std::map<std::string, Value> members;
  std::vector<std::string> order;  // member names in file order

  bool Has(const std::string& key) const { return members.count(key) != 0; }
  // A missing key gives one shared null value instead of inserting or throwing, so a chain such as
  // v["a"]["b"] can be read without checking each step.
  const Value& operator[](const std::string& key) const {
    static const Value none;
    auto it = members.find(key);
    return it == members.end() ? none : it->second;
  }
  // Unlike the lookup by key, an index past the end throws std::out_of_range.
  const Value& operator[](size_t i) const { return items.at(i); }
  size_t size() const { return kind == Array ? items.size() : members.size(); }
};

class Parser {
 public:
  explicit Parser(std::string s) : s_(std::move(s)) {}
  // The value must use up the whole text: "1 2" fails because parsing stops at the 2.
  bool Parse(Value& out) {
    ok_ = true;
    ParseValue(out);
    Space();
    return ok_ && i_ == s_.size();
  }

 private:
  void Space() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\n' || s_[i_] == '\r' || s_[i_] == '\t'))
      ++i_;
  }
  // Skips white space before the test, and that space stays consumed even when c is not there.
  bool Eat(char c) {
    Space();
    if (i_ < s_.size() && s_[i_] == c) {
      ++i_;
      return true;
    }
    return false;
  }
  void ParseString(std::string& out) {
    if (!Eat('"')) {
      ok_ = false;
      return;
    }
    while (i_ < s_.size() && s_[i_] != '"') {
      char c = s_[i_++];
      // A backslash takes the next character with it, so an escaped quote is added to the text and
      // does not end the loop.
      if (c == '\\' && i_ < s_.size()) {
        char e = s_[i_++];
        if (e == 'n')
          c = '\n';
        else if (e == 't')
          c = '\t';
        else if (e == 'u' && i_ + 4 <= s_.size()) {
          c = static_cast<char>(std::strtol(s_.substr(i_, 4).c_str(), nullptr, 16));
          i_ += 4;
        } else
          c = e;
      }
      out += c;
    }
    // The loop ends at a quote or at the end of the text; only the second case fails here.
    if (!Eat('"')) ok_ = false;
  }
  void ParseValue(Value& v) {
    Space();
    if (i_ >= s_.size()) {
      ok_ = false;
      return;
    }
    const char c = s_[i_];
    if (c == '{') {
      ++i_;
      v.kind = Value::Object;
      // The empty object is handled first because the loop below demands a key.
      if (Eat('}')) return;
      do {
        std::string key;
        ParseString(key);
        if (!Eat(':')) {
          ok_ = false;
          return;
        }
        v.order.push_back(key);
        ParseValue(v.members[key]);
      } while (ok_ && Eat(','));
      if (!Eat('}')) ok_ = false;
    } else if (c == '[') {
      ++i_;
      v.kind = Value::Array;
      if (Eat(']')) return;
      do {
        // The element is added first and then parsed in place; nested arrays grow their own items,
        // so the reference stays valid.
        v.items.emplace_back();
        ParseValue(v.items.back());
      } while (ok_ && Eat(','));
      if (!Eat(']')) ok_ = false;
    } else if (c == '"') {
      v.kind = Value::String;
      ParseString(v.text);
    } else if (s_.compare(i_, 4, "true") == 0) {
      v.kind = Value::Bool;
      v.boolean = true;
      i_ += 4;
    } else if (s_.compare(i_, 5, "false") == 0) {
      v.kind = Value::Bool;
      i_ += 5;
    } else if (s_.compare(i_, 4, "null") == 0) {
      i_ += 4;
    } else {
      char* end = nullptr;
      v.kind = Value::Number;
      v.number = std::strtod(s_.c_str() + i_, &end);
      // strtod leaves end at the start when it finds no number, which is how any unknown token is
      // rejected.
      if (end == s_.c_str() + i_) ok_ = false;
      i_ = static_cast<size_t>(end - s_.c_str());
    }
  }

  std::string s_;
  size_t i_ = 0;
  bool ok_ = true;
};

// Returns false both for a file that cannot be opened and for malformed text; in the second case
// out may already be partly filled.
inline bool ReadFile(const std::string& path, Value& out) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  std::stringstream ss;
  ss << f.rdbuf();
  return Parser(ss.str()).Parse(out);
}

}  // namespace minijson
