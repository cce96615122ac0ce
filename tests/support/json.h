// A small JSON reader for the runner's trace lines: objects, arrays, numbers,
// strings, true, false and null.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

class Json {
public:
    enum Kind { Null, Bool, Number, String, Array, Object };

    // Parses one JSON text; throws std::runtime_error when it is not one.
    static Json Parse(const std::string& text);

    Kind kind() const { return kind_; }
    bool Has(const std::string& key) const { return kind_ == Object && object_.count(key) != 0; }
    // Member of an object / element of an array; throws when absent.
    const Json& operator[](const std::string& key) const;
    const Json& operator[](size_t index) const;
    size_t size() const;
    double num() const;
    int i() const { return static_cast<int>(num()); }
    bool boolean() const;
    const std::string& str() const;
    // The integers of an array of numbers.
    std::vector<int> ints() const;

private:
    Kind kind_ = Null;
    double number_ = 0;
    bool bool_ = false;
    std::string string_;
    std::vector<Json> array_;
    std::map<std::string, Json> object_;
    friend class JsonParser;
};
