// Parsing goes through nlohmann's SAX interface: its DOM builder does the work, and the
// wrapper counts depth and receives every error with its byte position (a number overflow
// arrives there too, where the plain parse would throw out_of_range without a place).
#include "engine/core/JsonText.h"

#include <exception>

namespace Engine {

using Json = nlohmann::json;

namespace {

// Passes each parser event on to the DOM builder, which fills the caller's root. A handler that
// returns false ends the parse, and the public fields then tell ParseJsonText why: tooDeep for the
// nesting limit, failed for an error the parser reported.
class LimitedSax {
public:
    // The builder writes into root by reference, so root must outlive this object. The false turns
    // off the builder's own exceptions.
    explicit LimitedSax(Json& root) : dom(root, false) {}

    bool null() { return dom.null(); }
    bool boolean(bool v) { return dom.boolean(v); }
    bool number_integer(Json::number_integer_t v) { return dom.number_integer(v); }
    bool number_unsigned(Json::number_unsigned_t v) { return dom.number_unsigned(v); }
    bool number_float(Json::number_float_t v, const Json::string_t& s) { return dom.number_float(v, s); }
    bool string(Json::string_t& v) { return dom.string(v); }
    bool binary(Json::binary_t& v) { return dom.binary(v); }
    // Depth is checked before the builder sees the container, so one beyond the limit is never
    // built.
    bool start_object(std::size_t n) { return Deeper() && dom.start_object(n); }
    bool key(Json::string_t& k) { return dom.key(k); }
    bool end_object() {
        depth--;
        return dom.end_object();
    }
    bool start_array(std::size_t n) { return Deeper() && dom.start_array(n); }
    bool end_array() {
        depth--;
        return dom.end_array();
    }
    // The token and exception are copied because they are only lent for this call; ParseJsonText
    // reads them after the parse has ended.
    bool parse_error(std::size_t position, const std::string& token, const nlohmann::detail::exception& e) {
        failed = true;
        errorPosition = position;
        lastToken = token;
        errorId = e.id;
        message = e.what();
        return false;
    }

    bool tooDeep = false;
    bool failed = false;
    std::size_t errorPosition = 0;
    std::string lastToken;
    int errorId = 0;
    std::string message;

private:
    // Counts the container being opened, so exactly MaxJsonNesting open levels pass and the next
    // one fails. The end handlers count back down, which makes siblings free: [[],[]] reaches
    // depth 2, not 3.
    bool Deeper() {
        if (++depth <= MaxJsonNesting) return true;
        tooDeep = true;
        return false;
    }

    nlohmann::detail::json_sax_dom_parser<Json> dom;
    int depth = 0;
};

// Where the first array or object beyond the limit opens (outside strings).
size_t OffsetBeyondLimit(std::string_view text) {
    // The parser gives no position when a handler stops it, so the text is scanned again. This
    // simple scan is enough because the parser has already accepted everything before the
    // offending bracket.
    int depth = 0;
    bool inString = false, escaped = false;
    for (size_t i = 0; i < text.size(); i++) {
        char c = text[i];
        if (inString) {
            // The character after a backslash is skipped, so an escaped quote does not end the
            // string and brackets inside strings are not counted.
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > MaxJsonNesting) return i;
        } else if (c == ']' || c == '}') {
            depth--;
        }
    }
    return text.size();
}

// Tokens of up to 40 characters stay whole; longer ones become 37 characters plus three dots,
// again 40.
std::string ShortToken(const std::string& token) {
    return token.size() > 40 ? token.substr(0, 37) + "..." : token;
}

}  // namespace

// Turns a byte offset into file:line:column, both counted from 1. Columns count bytes, not
// characters. Offset 3 in "a", newline, "bc" gives 2:2, and an offset beyond the text gives the
// place just after its end.
std::string JsonTextPlace(std::string_view text, size_t offset, const std::string& file) {
    size_t line = 1, col = 1;
    for (size_t i = 0; i < offset && i < text.size(); i++) {
        if (text[i] == '\n') {
            line++;
            col = 1;
        } else {
            col++;
        }
    }
    return file + ":" + std::to_string(line) + ":" + std::to_string(col);
}

// On failure out is left untouched and error holds the reason, with a line and column unless an
// exception was caught.
bool ParseJsonText(std::string_view text, const std::string& file, Json& out, std::string& error) {
    try {
        Json root;
        LimitedSax sax(root);
        // The true makes anything but whitespace after the first value an error; the false rejects
        // comments.
        bool ok = Json::sax_parse(text.begin(), text.end(), &sax, nlohmann::detail::input_format_t::json,
                                  true, false);
        // Checked first, since a stop for depth also makes ok false but leaves no message or
        // position to report.
        if (sax.tooDeep) {
            error = JsonTextPlace(text, OffsetBeyondLimit(text), file) + ": nested deeper than " +
                    std::to_string(MaxJsonNesting) + " levels of lists and objects";
            return false;
        }
        if (!ok || sax.failed) {
            // nlohmann counts the position one past the offending character; a number that
            // overflows is named where it starts.
            size_t at = sax.errorPosition > 0 ? sax.errorPosition - 1 : 0;
            // Error 406 is nlohmann's number overflow, reported at the number's end. For [1e999]
            // the position is 6 and the token has 5 characters, so the offset is 1 and the column
            // 2.
            if (sax.errorId == 406 && sax.errorPosition >= sax.lastToken.size())
                at = sax.errorPosition - sax.lastToken.size();
            std::string where = JsonTextPlace(text, at, file);
            if (sax.errorId == 406) {
                error = where + ": number out of range '" + ShortToken(sax.lastToken) + "'";
            } else {
                std::string what = sax.message;
                // Drops the library's own prefix, whose position would repeat the place already
                // given.
                if (auto p = what.find("syntax error"); p != std::string::npos) what = what.substr(p);
                error = where + ": not valid JSON (" + what + ")";
            }
            return false;
        }
        // The value is built in a local root and moved out only here, so callers never see a
        // half-read document.
        out = std::move(root);
        return true;
    } catch (const std::exception& e) {
        // Allocation failure and anything else a library may raise on hostile text.
        error = file + ": cannot be read as JSON (" + e.what() + ")";
        return false;
    }
}

namespace {

// Appends v as compact JSON and gives up once out is longer than limit. Brackets may then be left
// open, which does no harm because DescribeJsonValue cuts the text anyway.
void Describe(const Json& v, std::string& out, size_t limit) {
    if (out.size() > limit) return;
    switch (v.type()) {
        case Json::value_t::array: {
            out += '[';
            bool first = true;
            for (const Json& item : v) {
                if (out.size() > limit) return;
                if (!first) out += ',';
                first = false;
                Describe(item, out, limit);
            }
            out += ']';
            return;
        }
        case Json::value_t::object: {
            out += '{';
            bool first = true;
            for (auto it = v.begin(); it != v.end(); ++it) {
                if (out.size() > limit) return;
                if (!first) out += ',';
                first = false;
                // Wrapping the key in a Json value gets it quoted and escaped like any other
                // string.
                out += Json(it.key()).dump(-1, ' ', false, Json::error_handler_t::replace);
                out += ':';
                Describe(it.value(), out, limit);
            }
            out += '}';
            return;
        }
        case Json::value_t::string: {
            // Only the start can be shown; a megabyte-long text is not copied whole.
            const std::string& s = v.get_ref<const std::string&>();
            // One byte more than the limit is kept so that the result still counts as too long and
            // gets its dots. The cut may split a UTF-8 character, which the replace handler below
            // turns into a replacement mark instead of throwing.
            Json head = s.size() > limit ? s.substr(0, limit + 1) : s;
            out += head.dump(-1, ' ', false, Json::error_handler_t::replace);
            return;
        }
        default:
            out += v.dump(-1, ' ', false, Json::error_handler_t::replace);
            return;
    }
}

}  // namespace

std::string DescribeJsonValue(const Json& v, size_t limit) {
    std::string out;
    try {
        Describe(v, out, limit);
    } catch (const std::exception&) {
        out += "...";
    }
    // The dots count towards the limit: with limit 10, [1,2,3,4,5,6] becomes [1,2,3,... after a
    // cut at 7 characters.
    if (out.size() > limit) out = out.substr(0, limit >= 3 ? limit - 3 : 0) + "...";
    return out;
}

std::string DescribeJsonKey(const std::string& key, size_t limit) {
    // The value's description is the key in quotes; the quotes are the caller's to choose.
    std::string d = DescribeJsonValue(Json(key), limit + 1);
    if (!d.empty() && d.front() == '"') d.erase(0, 1);
    if (!d.empty() && d.back() == '"') d.pop_back();
    return d;
}

// Invalid UTF-8 in a string would make a plain dump throw; here it is written as replacement
// characters. A negative indent puts everything on one line.
std::string DumpJsonSafely(const Json& v, int indent) {
    return v.dump(indent, ' ', false, Json::error_handler_t::replace);
}

}  // namespace Engine
