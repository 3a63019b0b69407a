#include "cstring.h"

#include <cstdarg>
#include <cstdio>
#include <cwchar>
#include <vector>

CString& CString::operator=(const wchar_t* text)
{
    text_ = text ? text : L"";
    return *this;
}

wchar_t* CString::GetBuffer(int minLength)
{
    bufferLength_ = minLength > 0 ? static_cast<size_t>(minLength) : 0;
    if (text_.size() < bufferLength_)
        text_.resize(bufferLength_, L'\0');
    bufferLength_ = text_.size();
    return &text_[0];
}

void CString::ReleaseBuffer()
{
    text_.resize(wcsnlen(text_.c_str(), bufferLength_));
    bufferLength_ = 0;
}

int CString::ReverseFind(wchar_t ch) const
{
    size_t at = text_.rfind(ch);
    return at == std::wstring::npos ? -1 : static_cast<int>(at);
}

CString CString::Left(int count) const
{
    CString out;
    out.text_ = text_.substr(0, count > 0 ? static_cast<size_t>(count) : 0);
    return out;
}

void CString::Format(const wchar_t* format, ...)
{
    text_.clear();
    // The run-time's _vsnwprintf keeps `%s` wide; it answers -1 when the
    // buffer is too small, so grow until the whole text fits with its NUL.
    for (size_t size = 256; size <= (1u << 24); size *= 2) {
        std::vector<wchar_t> buffer(size);
        va_list args;
        va_start(args, format);
        int written = _vsnwprintf(buffer.data(), size, format, args);
        va_end(args);
        if (written >= 0 && static_cast<size_t>(written) < size) {
            text_.assign(buffer.data(), written);
            return;
        }
    }
}
