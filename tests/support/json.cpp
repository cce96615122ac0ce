/*
 * Turns JSON text into a tree of Json values by recursive descent, then answers typed questions
 * about it. Parse makes a JsonParser that moves one position, p_, through the text; Value calls
 * itself for nested arrays and objects and fills the private fields of Json as a friend. Each Json
 * has one kind, and the accessors throw when asked for another.
 */
#include "support/json.h"

#include <cstdlib>
#include <stdexcept>

class JsonParser {
public:
    explicit JsonParser(const std::string& text) : s_(text) {}

    Json Document() {
        Json v = Value();
        Space();
        if (p_ != s_.size()) Fail("trailing text");
        return v;
    }

private:
    // A reference, not a copy: the text must outlive the parser, as it does in Parse, where the
    // parser lives for one expression.
    const std::string& s_;
    size_t p_ = 0;

    [[noreturn]] void Fail(const char* why) {
        throw std::runtime_error(std::string("json: ") + why + " at " + std::to_string(p_));
    }
    void Space() {
        while (p_ < s_.size() && (s_[p_] == ' ' || s_[p_] == '\t' || s_[p_] == '\n' || s_[p_] == '\r')) ++p_;
    }
    bool Eat(char c) {
        Space();
        if (p_ < s_.size() && s_[p_] == c) {
            ++p_;
            return true;
        }
        return false;
    }
    void Expect(char c) {
        if (!Eat(c)) Fail("unexpected character");
    }
    // Moves p_ only on a match, so Value can try one word after another from the same place.
    bool Word(const char* w) {
        const std::string word(w);
        if (s_.compare(p_, word.size(), word) != 0) return false;
        p_ += word.size();
        return true;
    }
    std::string Text() {
        Expect('"');
        std::string out;
        while (p_ < s_.size() && s_[p_] != '"') {
            // Steps over the backslash and takes the next character as it stands, so an escaped
            // quote does not end the string.
            if (s_[p_] == '\\' && p_ + 1 < s_.size()) ++p_;
            out.push_back(s_[p_++]);
        }
        Expect('"');
        return out;
    }
    Json Value() {
        Json v;
        Space();
        if (p_ >= s_.size()) Fail("end of text");
        const char c = s_[p_];
        if (c == '{') {
            ++p_;
            v.kind_ = Json::Object;
            // The empty object is settled here because the loop below demands at least one member.
            if (Eat('}')) return v;
            do {
                Space();
                std::string key = Text();
                Expect(':');
                // When a key comes twice, the later value replaces the earlier one.
                v.object_[key] = Value();
            } while (Eat(','));
            Expect('}');
        } else if (c == '[') {
            ++p_;
            v.kind_ = Json::Array;
            if (Eat(']')) return v;
            do v.array_.push_back(Value());
            while (Eat(','));
            Expect(']');
        } else if (c == '"') {
            v.kind_ = Json::String;
            v.string_ = Text();
        } else if (Word("true") || Word("false")) {
            v.kind_ = Json::Bool;
            // Both words end in e, so the letter before it decides: u in true, s in false.
            v.bool_ = s_[p_ - 1] == 'e' && s_[p_ - 2] == 'u';
        } else if (Word("null")) {
            v.kind_ = Json::Null;
        } else {
            char* end = nullptr;
            v.number_ = std::strtod(s_.c_str() + p_, &end);
            // strtod leaves end at the start when it read no number, which is how any other stray
            // character is caught.
            if (end == s_.c_str() + p_) Fail("not a value");
            v.kind_ = Json::Number;
            p_ = static_cast<size_t>(end - s_.c_str());
        }
        return v;
    }
};

Json Json::Parse(const std::string& text) { return JsonParser(text).Document(); }

const Json& Json::operator[](const std::string& key) const {
    auto it = object_.find(key);
    if (kind_ != Object || it == object_.end()) throw std::runtime_error("json: no member " + key);
    return it->second;
}

const Json& Json::operator[](size_t index) const {
    if (kind_ != Array || index >= array_.size()) throw std::runtime_error("json: no element");
    return array_[index];
}

// A scalar counts as 0, so ints() gives an empty list for it, while a non-empty object makes
// ints() throw at its first index.
size_t Json::size() const { return kind_ == Array ? array_.size() : kind_ == Object ? object_.size() : 0; }

double Json::num() const {
    if (kind_ != Number) throw std::runtime_error("json: not a number");
    return number_;
}

bool Json::boolean() const {
    if (kind_ != Bool) throw std::runtime_error("json: not a boolean");
    return bool_;
}

const std::string& Json::str() const {
    if (kind_ != String) throw std::runtime_error("json: not a string");
    return string_;
}

std::vector<int> Json::ints() const {
    std::vector<int> out;
    for (size_t k = 0; k < size(); ++k) out.push_back((*this)[k].i());
    return out;
}
