// FormatWideString: printf for UTF-16 formats. Numbers go through the C library's snprintf one
// conversion at a time; strings and characters are placed here, since they are UTF-16.
#include "core/text/StringHelpers.h"
#include "core/text/Utf8.h"

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <type_traits>

namespace Vuxo {
namespace {

// This caps every width and precision, whether written as digits or passed through "*". It keeps
// each number far enough below INT_MAX that the digit loop cannot overflow.
constexpr int kMaxField = 1 << 20;

// These are the length modifiers that are read; LengthText turns each one back into its letters
// for snprintf.
enum class Length { None, Char, Short, Long, LongLong, IntMax, Size, PtrDiff, LongDouble };

// One conversion directive as read from the format ("%-5.2lld").
struct Directive {
    // Flags are kept as narrow characters because they are ASCII and are copied into the snprintf
    // format as they are.
    std::string flags;
    int width = -1;     // -1: none
    int precision = -1; // -1: none
    Length length = Length::None;
    char16_t conversion = 0;

    // The "-" may come from the format itself or from a negative "*" width, which ReadDirective
    // turns into this flag.
    bool LeftAligned() const { return flags.find('-') != std::string::npos; }
};

bool IsFlag(char16_t c) {
    return c == u'-' || c == u'+' || c == u' ' || c == u'#' || c == u'0';
}
bool IsDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

const char* LengthText(Length length) {
    switch (length) {
    case Length::Char:
        return "hh";
    case Length::Short:
        return "h";
    case Length::Long:
        return "l";
    case Length::LongLong:
        return "ll";
    case Length::IntMax:
        return "j";
    case Length::Size:
        return "z";
    case Length::PtrDiff:
        return "t";
    case Length::LongDouble:
        return "L";
    case Length::None:
        break;
    }
    return "";
}

// The types an integer argument arrives as for each length modifier, for the signed conversions and the
// unsigned ones; char and short arrive promoted to int. Some are one type here but not on every
// platform, so each modifier names its own. The unsigned ones of "t" read the ptrdiff_t passed.
template <typename S, typename U> struct ArgumentTypes {
    using Signed = S;
    using Unsigned = U;
};
// The primary template covers None, Char, Short and LongDouble. LongDouble never reaches the
// integer path because Fits refuses "L" on integer conversions.
template <Length> struct PassedAs : ArgumentTypes<int, unsigned int> {};
template <> struct PassedAs<Length::Long> : ArgumentTypes<long, unsigned long> {};
template <> struct PassedAs<Length::LongLong> : ArgumentTypes<long long, unsigned long long> {};
template <> struct PassedAs<Length::IntMax> : ArgumentTypes<intmax_t, uintmax_t> {};
// This is the signed counterpart of size_t, for "%zd" and "%zi".
template <> struct PassedAs<Length::Size> : ArgumentTypes<std::make_signed_t<size_t>, size_t> {};
// The unsigned conversions of "t" read a ptrdiff_t, and PutIntegerAs then converts it to the
// matching unsigned type.
template <> struct PassedAs<Length::PtrDiff> : ArgumentTypes<ptrdiff_t, ptrdiff_t> {};

class WideFormatter {
public:
    // The formatter takes its own copy of the list, and the destructor ends that copy; the caller
    // still ends the list it passed in.
    WideFormatter(const char16_t* fmt, va_list args) : fmt_(fmt) { va_copy(args_, args); }
    ~WideFormatter() { va_end(args_); }
    WideFormatter(const WideFormatter&) = delete;
    WideFormatter& operator=(const WideFormatter&) = delete;

    // Formats the whole text, stopping once `limit` units are there.
    std::u16string Run(size_t limit) {
        // The loop stops only once the output exceeds the limit, and a single conversion may
        // append past it. FormatWideString trims whatever goes beyond the limit.
        while (*fmt_ != u'\0' && out_.size() <= limit) {
            if (*fmt_ != u'%') {
                out_.push_back(*fmt_++);
                continue;
            }
            // The start is kept so a rejected directive can be copied out as written; "%%" yields
            // a single "%".
            const char16_t* directiveStart = fmt_++;
            if (*fmt_ == u'%') {
                out_.push_back(*fmt_++);
                continue;
            }
            Directive directive;
            // When the format ends inside a directive, fmt_ stays on the NUL, so the partial
            // directive is copied and the loop then ends.
            if (!ReadDirective(directive)) {
                out_.append(directiveStart, fmt_); // unknown conversion: copied as it stands
                continue;
            }
            Convert(directive);
        }
        return std::move(out_);
    }

private:
    // A width or precision, kept within kMaxField (sign included) so that no single
    // conversion can claim unbounded memory.
    int ReadNumberOrStar() {
        // A "*" reads an int argument and clamps it to plus or minus kMaxField. The sign is kept
        // so the caller can read a negative width as left alignment.
        if (*fmt_ == u'*') {
            ++fmt_;
            const int value = va_arg(args_, int);
            return value < -kMaxField ? -kMaxField : (value > kMaxField ? kMaxField : value);
        }
        int value = 0;
        while (IsDigit(*fmt_)) {
            value = value * 10 + (*fmt_ - u'0');
            // Clamping at each digit means the next step is at most kMaxField * 10 + 9, which
            // still fits in an int.
            if (value > kMaxField)
                value = kMaxField;
            ++fmt_;
        }
        return value;
    }

    Length ReadLength() {
        switch (*fmt_) {
        case u'h':
            return Doubled(u'h') ? Length::Char : Length::Short;
        case u'l':
            return Doubled(u'l') ? Length::LongLong : Length::Long;
        case u'j':
            ++fmt_;
            return Length::IntMax;
        case u'z':
            ++fmt_;
            return Length::Size;
        case u't':
            ++fmt_;
            return Length::PtrDiff;
        case u'L':
            ++fmt_;
            return Length::LongDouble;
        default:
            return Length::None;
        }
    }

    // Steps over a length letter and tells whether it was written twice ("hh", "ll").
    bool Doubled(char16_t letter) {
        ++fmt_;
        if (*fmt_ != letter)
            return false;
        ++fmt_;
        return true;
    }

    bool ReadDirective(Directive& directive) {
        while (IsFlag(*fmt_))
            directive.flags.push_back(static_cast<char>(*fmt_++));
        // Without digits or "*" the width stays -1, so no width is passed to snprintf.
        if (*fmt_ == u'*' || IsDigit(*fmt_)) {
            directive.width = ReadNumberOrStar();
            // For example, a "*" argument of -5 becomes the "-" flag with width 5.
            if (directive.width < 0) { // a negative width argument means left alignment
                directive.flags.push_back('-');
                directive.width = -directive.width;
            }
        }
        if (*fmt_ == u'.') {
            ++fmt_;
            // A "." with no digits reads as 0, which matches printf's rule for an empty precision.
            directive.precision = ReadNumberOrStar();
            if (directive.precision < 0)
                directive.precision = -1; // a negative precision argument counts as none
        }
        directive.length = ReadLength();
        directive.conversion = *fmt_;
        if (directive.conversion == u'\0')
            return false;
        ++fmt_;
        // If Fits refuses the directive, Run copies it out literally and reads no argument for the
        // conversion; any "*" arguments have already been read.
        return Fits(directive);
    }

    // Whether the length modifier suits the conversion, so the argument is read with its real type.
    static bool Fits(const Directive& directive) {
        const auto in = [&directive](std::u16string_view set) {
            return set.find(directive.conversion) != set.npos;
        };
        // Integer conversions take any modifier except "L".
        if (in(u"diuoxX"))
            return directive.length != Length::LongDouble;
        if (in(u"eEfFgGaA"))
            return directive.length == Length::None || directive.length == Length::Long ||
                   directive.length == Length::LongDouble;
        // For "s" and "c", no modifier and "l" both mean UTF-16, while "h" means narrow UTF-8, as
        // Convert chooses.
        if (in(u"sc"))
            return directive.length == Length::None || directive.length == Length::Short ||
                   directive.length == Length::Long;
        if (directive.conversion == u'p')
            return directive.length == Length::None;
        // "n" is accepted with any modifier, and any other letter is refused.
        return directive.conversion == u'n';
    }

    void Convert(const Directive& directive) {
        switch (directive.conversion) {
        case u's':
            return directive.length == Length::Short ? PutNarrowString(directive) : PutWideString(directive);
        case u'c':
            return PutCharacter(directive);
        case u'n':
            (void)va_arg(args_, void*);
            return;
        case u'p':
            return PutNumber(directive, va_arg(args_, void*));
        case u'd':
        case u'i':
            return PutInteger(directive, true);
        case u'u':
        case u'o':
        case u'x':
        case u'X':
            return PutInteger(directive, false);
        // Only eEfFgGaA reach this point, because Fits refuses every other letter.
        default: // floating point
            if (directive.length == Length::LongDouble)
                return PutNumber(directive, va_arg(args_, long double));
            return PutNumber(directive, va_arg(args_, double));
        }
    }

    // An integer argument, read as the type its length modifier names.
    void PutInteger(const Directive& directive, bool isSigned) {
        switch (directive.length) {
        case Length::Long:
            return PutIntegerAs<Length::Long>(directive, isSigned);
        case Length::LongLong:
            return PutIntegerAs<Length::LongLong>(directive, isSigned);
        case Length::IntMax:
            return PutIntegerAs<Length::IntMax>(directive, isSigned);
        case Length::Size:
            return PutIntegerAs<Length::Size>(directive, isSigned);
        case Length::PtrDiff:
            return PutIntegerAs<Length::PtrDiff>(directive, isSigned);
        // The format keeps the "hh" or "h" letters, so snprintf narrows the promoted int itself.
        default: // char and short arrive promoted to int; the length modifier narrows them
            return PutIntegerAs<Length::None>(directive, isSigned);
        }
    }

    template <Length L> void PutIntegerAs(const Directive& directive, bool isSigned) {
        using Unsigned = typename PassedAs<L>::Unsigned;
        if (isSigned) {
            return PutNumber(directive, va_arg(args_, typename PassedAs<L>::Signed));
        }
        // The argument is read as the type it was passed as and then converted to its unsigned
        // form. For PtrDiff this turns the ptrdiff_t into an unsigned value.
        return PutNumber(directive, static_cast<std::make_unsigned_t<Unsigned>>(va_arg(args_, Unsigned)));
    }

    // One numeric conversion through snprintf; its output is ASCII.
    template <typename T> void PutNumber(const Directive& directive, T value) {
        // This rebuilds a narrow directive from the parsed parts, for example "-", 5, 2, "ll" and
        // "d" give "%-5.2lld". A "*" is replaced by its clamped value.
        std::string format = "%" + directive.flags;
        if (directive.width >= 0)
            format += std::to_string(directive.width);
        if (directive.precision >= 0)
            format += "." + std::to_string(directive.precision);
        format += LengthText(directive.length);
        format.push_back(static_cast<char>(directive.conversion));
        // The first call only measures the output. A result of zero or less writes nothing. The
        // second call fills a buffer that has room for the NUL, which pop_back then removes.
        const int needed = std::snprintf(nullptr, 0, format.c_str(), value);
        if (needed <= 0)
            return;
        std::string text(static_cast<size_t>(needed) + 1, '\0');
        std::snprintf(text.data(), text.size(), format.c_str(), value);
        text.pop_back();
        // Each ASCII byte widens to one char16_t as it is appended.
        out_.append(text.begin(), text.end());
    }

    void PutPadded(const Directive& directive, std::u16string_view text) {
        // Widths count UTF-16 units; no width or a width of 0 adds no padding.
        const size_t width = directive.width > 0 ? static_cast<size_t>(directive.width) : 0;
        const size_t padding = width > text.size() ? width - text.size() : 0;
        if (!directive.LeftAligned())
            out_.append(padding, u' ');
        out_.append(text);
        if (directive.LeftAligned())
            out_.append(padding, u' ');
    }

    void PutString(const Directive& directive, std::u16string_view text) {
        // Precision cuts by UTF-16 units. For example, precision 3 with a high surrogate at index
        // 2 keeps only 2 units.
        if (directive.precision >= 0 && text.size() > static_cast<size_t>(directive.precision)) {
            size_t keep = static_cast<size_t>(directive.precision);
            if (keep > 0 && text[keep - 1] >= 0xD800 && text[keep - 1] <= 0xDBFF)
                --keep; // do not leave half a surrogate pair
            text = text.substr(0, keep);
        }
        PutPadded(directive, text);
    }

    void PutWideString(const Directive& directive) {
        const char16_t* text = va_arg(args_, const char16_t*);
        // A null pointer is printed as "(null)", which precision and padding still apply to.
        PutString(directive, text ? std::u16string_view(text) : std::u16string_view(u"(null)"));
    }

    void PutNarrowString(const Directive& directive) {
        const char* text = va_arg(args_, const char*);
        // Narrow text is converted from UTF-8 first, so precision counts UTF-16 units rather than
        // bytes.
        PutString(directive, text ? Utf8ToWide(text) : std::u16string(u"(null)"));
    }

    void PutCharacter(const Directive& directive) {
        const int value = va_arg(args_, int);
        if (directive.length == Length::Short) {
            const char narrow = static_cast<char>(value);
            PutPadded(directive, Utf8ToWide(std::string_view(&narrow, 1)));
        } else {
            // Only the low 16 bits of the int argument are kept, as a single unit.
            const char16_t unit = static_cast<char16_t>(value);
            PutPadded(directive, std::u16string_view(&unit, 1));
        }
    }

    const char16_t* fmt_;
    va_list args_;
    std::u16string out_;
};

} // namespace

// bufferSize counts a terminating NUL, as it does for snprintf, so the result has at most
// bufferSize - 1 units. A bufferSize of 0 or a null format gives "".
std::u16string FormatWideString(size_t bufferSize, const char16_t* fmt, ...) {
    if (bufferSize == 0 || fmt == nullptr)
        return {};
    const size_t limit = bufferSize - 1;
    va_list args;
    va_start(args, fmt);
    std::u16string text = WideFormatter(fmt, args).Run(limit);
    va_end(args);
    // A NUL in the output, for example from "%c" with 0, ends the text as it would in a C buffer.
    const size_t nul = text.find(u'\0');
    if (nul != std::u16string::npos)
        text.erase(nul);
    // Anything beyond the limit is cut off. If the cut would split a surrogate pair, the high half
    // goes too: with limit 4, a high surrogate at 3 and a low one at 4, three units are kept.
    if (text.size() > limit) {
        size_t keep = limit;
        if (keep > 0 && text[keep - 1] >= 0xD800 && text[keep - 1] <= 0xDBFF && text[keep] >= 0xDC00 &&
            text[keep] <= 0xDFFF)
            --keep;
        text.erase(keep);
    }
    return text;
}

} // namespace Vuxo
