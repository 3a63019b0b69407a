// Sends each argument as one debug output text, with "\n" turned into a line
// break; exits with the number of texts sent.
#include <windows.h>

#include <string>

int wmain(int argc, wchar_t** argv)
{
    for (int i = 1; i < argc; ++i) {
        std::wstring text;
        for (const wchar_t* p = argv[i]; *p; ++p) {
            if (p[0] == L'\\' && p[1] == L'n') {
                text.push_back(L'\n');
                ++p;
            } else {
                text.push_back(*p);
            }
        }
        OutputDebugStringW(text.c_str());
    }
    return argc - 1;
}
