#pragma once
// Placeholder: the frame's UTF-16 string class lands with Setup's frame.
#include <string>
class CString {
public:
    CString() = default;
    CString(const wchar_t* text) : text_(text ? text : L"") {}
    operator const wchar_t*() const { return text_.c_str(); }
    const wchar_t* GetString() const { return text_.c_str(); }
private:
    std::wstring text_;
};
