#pragma once
// The frame's UTF-16 string: a value type that owns its text, with the few
// operations Setup's functions use. It allocates from the C run-time heap
// and never throws: without memory a string is left empty.

#include <cstddef>

class CString {
public:
    CString() = default;
    CString(const wchar_t* text);
    CString(const CString& other);
    CString& operator=(const CString& other);
    CString& operator=(const wchar_t* text);
    ~CString();

    operator const wchar_t*() const { return GetString(); }
    const wchar_t* GetString() const { return text_ ? text_ : L""; }
    int GetLength() const { return static_cast<int>(length_); }
    bool IsEmpty() const { return length_ == 0; }
    void Empty();

    // Room for `minLength` characters (plus a NUL the frame keeps behind it)
    // for an API to write into; ReleaseBuffer then takes the text up to its
    // first NUL, never reading past the `minLength` characters handed out.
    // Null without memory (the text is then unchanged).
    wchar_t* GetBuffer(int minLength);
    void ReleaseBuffer();

    // Index of the last `ch`, or -1.
    int ReverseFind(wchar_t ch) const;
    // The first `count` characters (all of them when count is larger).
    CString Left(int count) const;

    // printf-style, `%s` takes a UTF-16 string; the text grows as needed, so
    // nothing is cut. An argument may be this string's own text. On failure
    // the string is left empty.
    void Format(const wchar_t* format, ...);

private:
    // Replaces the text with `length` characters of `text` (which may lie in
    // this string's own text); empty when memory runs out.
    void Assign(const wchar_t* text, size_t length);
    // Takes over a heap block holding `length` characters and a NUL.
    void Adopt(wchar_t* block, size_t length);

    wchar_t* text_ = nullptr;   // null while empty
    size_t length_ = 0;
    size_t bufferLength_ = 0;   // characters handed out by GetBuffer
};
