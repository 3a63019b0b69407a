#pragma once
// The frame's UTF-16 string: a value type that owns its text, with the few
// operations Setup's functions use.

#include <string>

class CString {
public:
    CString() = default;
    CString(const wchar_t* text) : text_(text ? text : L"") {}

    operator const wchar_t*() const { return text_.c_str(); }
    const wchar_t* GetString() const { return text_.c_str(); }
    int GetLength() const { return static_cast<int>(text_.size()); }
    bool IsEmpty() const { return text_.empty(); }
    void Empty() { text_.clear(); }

    CString& operator=(const wchar_t* text);

    // Room for `minLength` characters (plus a NUL the frame keeps behind it)
    // for an API to write into; ReleaseBuffer then takes the text up to its
    // first NUL, never reading past the `minLength` characters handed out.
    wchar_t* GetBuffer(int minLength);
    void ReleaseBuffer();

    // Index of the last `ch`, or -1.
    int ReverseFind(wchar_t ch) const;
    // The first `count` characters (all of them when count is larger).
    CString Left(int count) const;

    // printf-style, `%s` takes a UTF-16 string; the text grows as needed, so
    // nothing is cut. On failure the string is left empty.
    void Format(const wchar_t* format, ...);

private:
    std::wstring text_;
    size_t bufferLength_ = 0;   // characters handed out by GetBuffer
};
