/*
 * Keeps a malloc'd UTF-16 text with its length. Each change builds a new block first and only then
 * hands it to Adopt, which frees the old text, so a source lying in the string's own text is still
 * readable while it is copied. GetBuffer hands out a zero-filled block and records its size in
 * bufferLength_, and ReleaseBuffer then measures what was written within that size. Format retries
 * with doubling blocks until the text fits.
 */
#include "cstring.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cwchar>

namespace {

wchar_t* AllocateText(size_t length)
{
    // Keeps (length + 1) * sizeof(wchar_t) from wrapping; a null result is read by every caller as
    // being out of memory.
    if (length >= (static_cast<size_t>(-1) / sizeof(wchar_t)) - 1)
        return nullptr;
    return static_cast<wchar_t*>(malloc((length + 1) * sizeof(wchar_t)));
}

}  // namespace

CString::CString(const wchar_t* text)
{
    if (text)
        Assign(text, wcslen(text));
}

CString::CString(const CString& other)
{
    Assign(other.text_, other.length_);
}

CString& CString::operator=(const CString& other)
{
    if (this != &other)
        Assign(other.text_, other.length_);
    return *this;
}

CString& CString::operator=(const wchar_t* text)
{
    Assign(text, text ? wcslen(text) : 0);
    return *this;
}

CString::~CString()
{
    free(text_);
}

void CString::Empty()
{
    Adopt(nullptr, 0);
}

void CString::Adopt(wchar_t* block, size_t length)
{
    free(text_);
    text_ = block;
    // A null block means the string is empty, so its length is forced to 0 and text_ and length_
    // always agree.
    length_ = block ? length : 0;
    bufferLength_ = 0;
}

void CString::Assign(const wchar_t* text, size_t length)
{
    wchar_t* block = nullptr;
    if (text && length > 0) {
        // Copied before the old text is freed: `text` may point into it.
        block = AllocateText(length);
        if (block) {
            wmemcpy(block, text, length);
            block[length] = L'\0';
        }
    }
    Adopt(block, length);
}

wchar_t* CString::GetBuffer(int minLength)
{
    // The block never holds less than the current text: for "abcde", GetBuffer(3) hands out room
    // for 5 characters and GetBuffer(-1) does the same.
    size_t wanted = minLength > 0 ? static_cast<size_t>(minLength) : 0;
    if (wanted < length_)
        wanted = length_;
    wchar_t* block = AllocateText(wanted);
    if (!block)
        return nullptr;
    // The zero fill means any tail the API leaves unwritten already reads as NUL when
    // ReleaseBuffer measures it.
    wmemset(block, L'\0', wanted + 1);
    if (length_ > 0)
        wmemcpy(block, text_, length_);
    size_t length = length_;
    Adopt(block, length);
    bufferLength_ = wanted;
    return block;
}

void CString::ReleaseBuffer()
{
    if (text_) {
        // For "abc", GetBuffer(10) followed by an API writing "hello" measures 5. With no buffer
        // handed out, the bound is the current length.
        length_ = wcsnlen(text_, bufferLength_ ? bufferLength_ : length_);
        text_[length_] = L'\0';
    }
    bufferLength_ = 0;
}

int CString::ReverseFind(wchar_t ch) const
{
    // Counting down from length_ and reading at - 1 keeps the unsigned index from wrapping; an
    // empty string never enters the loop.
    for (size_t at = length_; at > 0; --at) {
        if (text_[at - 1] == ch)
            return static_cast<int>(at - 1);
    }
    return -1;
}

CString CString::Left(int count) const
{
    CString out;
    size_t length = count > 0 ? static_cast<size_t>(count) : 0;
    out.Assign(text_, length < length_ ? length : length_);
    return out;
}

void CString::Format(const wchar_t* format, ...)
{
    // The run-time's _vsnwprintf keeps `%s` wide; it answers -1 when the
    // buffer is too small, so grow until the whole text fits with its NUL.
    // The old text stays until the new one is adopted: an argument may
    // point into it.
    for (size_t size = 256; size <= (1u << 24); size *= 2) {
        wchar_t* block = AllocateText(size - 1);
        if (!block)
            break;
        va_list args;
        va_start(args, format);
        int written = _vsnwprintf(block, size, format, args);
        va_end(args);
        // When written equals size, no NUL is stored, so only a smaller count is accepted. Sizes
        // run 256, 512 and so on up to 2^24 units.
        if (written >= 0 && static_cast<size_t>(written) < size) {
            block[written] = L'\0';
            Adopt(block, static_cast<size_t>(written));
            return;
        }
        free(block);
    }
    // This is reached when an allocation fails or the text needs more than 2^24 units.
    Empty();
}
