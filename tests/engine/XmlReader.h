// A strict little XML reader for checking exported files: it accepts only
// well-formed documents (one root, matched tags, quoted unique attributes,
// known entity and character references, valid UTF-8, no markup characters
// out of place) and gives the element tree.
#ifndef KELVANOR_TESTS_XMLREADER_H
#define KELVANOR_TESTS_XMLREADER_H

#include <cctype>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kvtest
{

// `text` holds all the character data directly inside the element. The pieces before, between and
// after the children are joined into one string.
struct XmlElement
{
    std::string name;
    std::map<std::string, std::string> attributes;
    std::vector<std::unique_ptr<XmlElement>> children;
    std::string text;

    // The list holds direct children only, in document order.
    std::vector<const XmlElement*> Children(const std::string& childName) const
    {
        std::vector<const XmlElement*> found;
        for (const auto& child : children)
            if (child->name == childName)
                found.push_back(child.get());
        return found;
    }
    std::string Attr(const std::string& key) const
    {
        auto it = attributes.find(key);
        // A missing key gives "<missing>" instead of an empty string, so it cannot be mistaken for
        // an attribute whose value is empty.
        return it == attributes.end() ? std::string("<missing>") : it->second;
    }
};

class XmlReader
{
public:
    // Null, with Error() telling why, when the text is not well-formed.
    std::unique_ptr<XmlElement> Parse(const std::string& text)
    {
        // All state is reset, so one reader can parse several texts.
        m_text = text;
        m_pos = 0;
        m_error.clear();
        if (!ValidUtf8())
            return Fail("not UTF-8");
        // A declaration is recognised only at the very start. Everything up to the first "?>" is
        // skipped without being checked.
        if (m_text.compare(0, 5, "<?xml") == 0)
        {
            size_t end = m_text.find("?>");
            if (end == std::string::npos)
                return Fail("open declaration");
            m_pos = end + 2;
        }
        // Comments, DOCTYPE and processing instructions are not accepted. After '<', a '!' or '?'
        // fails with "bad element name".
        SkipSpace();
        std::unique_ptr<XmlElement> root = Element();
        if (!root)
            return nullptr;
        SkipSpace();
        // Only whitespace may follow the root element.
        if (m_pos != m_text.size())
            return Fail("content after the root");
        return root;
    }

    const std::string& Error() const { return m_error; }

private:
    // Only the first message is kept, with the position at which it was raised.
    std::unique_ptr<XmlElement> Fail(const std::string& why)
    {
        if (m_error.empty())
            m_error = why + " at " + std::to_string(m_pos);
        return nullptr;
    }

    bool ValidUtf8() const
    {
        for (size_t i = 0; i < m_text.size();)
        {
            unsigned char c = m_text[i];
            // The sequence length comes from the lead byte: 0xxxxxxx is 1, 110xxxxx is 2, 1110xxxx
            // is 3 and 11110xxx is 4. A continuation byte in lead position gives 0, which is
            // refused. For example, 0xC3 >> 5 is 6, so 2 bytes.
            size_t length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
            if (!length || i + length > m_text.size())
                return false;
            // Control characters below 0x20 other than tab, LF and CR are refused anywhere in the
            // text, NUL included.
            if (c < 0x20 && c != '\t' && c != '\n' && c != '\r')
                return false;
            for (size_t k = 1; k < length; ++k)
                if ((static_cast<unsigned char>(m_text[i + k]) & 0xC0) != 0x80)
                    return false;
            i += length;
        }
        return true;
    }

    void SkipSpace()
    {
        while (m_pos < m_text.size() && std::string(" \t\r\n").find(m_text[m_pos]) != std::string::npos)
            ++m_pos;
    }

    static bool NameChar(char c)
    {
        // Names may use only letters, digits and - _ . :.
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.' || c == ':';
    }

    bool Name(std::string* name)
    {
        size_t start = m_pos;
        while (m_pos < m_text.size() && NameChar(m_text[m_pos]))
            ++m_pos;
        *name = m_text.substr(start, m_pos - start);
        // An empty name, or one that starts with a digit, is refused.
        return !name->empty() && !std::isdigit(static_cast<unsigned char>((*name)[0]));
    }

    // Character data up to `stop`, with references decoded.
    bool CharData(char stop, std::string* out)
    {
        // The loop stops at `stop` without consuming it. Reaching the end of the text also returns
        // true, so callers must check the position themselves.
        while (m_pos < m_text.size() && m_text[m_pos] != stop)
        {
            char c = m_text[m_pos];
            // '<' is refused in any character data. '>' is refused only inside an attribute value,
            // so a>b is accepted as element text.
            if (c == '<' || (c == '>' && stop == '"'))
                return false;
            if (c != '&')
            {
                *out += c;
                ++m_pos;
                continue;
            }
            size_t end = m_text.find(';', m_pos);
            if (end == std::string::npos)
                return false;
            std::string ref = m_text.substr(m_pos + 1, end - m_pos - 1);
            m_pos = end + 1;
            static const std::map<std::string, std::string> named = {
                {"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"quot", "\""}, {"apos", "'"}};
            if (named.count(ref))
                *out += named.at(ref);
            else if (ref.size() > 1 && ref[0] == '#')
            {
                // The reference is hex after "#x" and decimal otherwise. The code is appended as a
                // single byte, and only tab, LF, CR and 0x20 to 0x7F get this far.
                unsigned long code = ref[1] == 'x' ? std::stoul(ref.substr(2), nullptr, 16) : std::stoul(ref.substr(1));
                if (code != 9 && code != 10 && code != 13 && (code < 0x20 || code > 0x7F))
                    return false;  // the exporter only needs these
                *out += static_cast<char>(code);
            }
            else
                return false;
        }
        return true;
    }

    std::unique_ptr<XmlElement> Element()
    {
        if (m_pos >= m_text.size() || m_text[m_pos] != '<')
            return Fail("element expected");
        ++m_pos;
        auto element = std::make_unique<XmlElement>();
        if (!Name(&element->name))
            return Fail("bad element name");
        for (;;)
        {
            // `before` lets an attribute that directly follows the name or the previous value,
            // without a space, be refused.
            size_t before = m_pos;
            SkipSpace();
            if (m_text.compare(m_pos, 2, "/>") == 0)
            {
                m_pos += 2;
                return element;
            }
            if (m_pos < m_text.size() && m_text[m_pos] == '>')
            {
                ++m_pos;
                break;
            }
            if (m_pos == before)
                return Fail("space expected before an attribute");
            std::string key, value;
            // '=' must follow the key directly and be followed by a double quote. Spaces around
            // '=' and single quotes are refused.
            if (!Name(&key) || m_pos + 1 >= m_text.size() || m_text[m_pos] != '=' || m_text[m_pos + 1] != '"')
                return Fail("bad attribute");
            m_pos += 2;
            if (!CharData('"', &value) || m_pos >= m_text.size())
                return Fail("bad attribute value");
            ++m_pos;
            // emplace does not replace an existing key, so a repeated attribute makes the parse
            // fail.
            if (!element->attributes.emplace(key, value).second)
                return Fail("attribute twice");
        }
        for (;;)
        {
            if (!CharData('<', &element->text))
                return Fail("bad text");
            if (m_pos >= m_text.size())
                return Fail("unclosed element " + element->name);
            // The end tag must repeat the name exactly, with '>' right after it and no space.
            if (m_text.compare(m_pos, 2, "</") == 0)
            {
                m_pos += 2;
                std::string name;
                if (!Name(&name) || name != element->name || m_pos >= m_text.size() || m_text[m_pos] != '>')
                    return Fail("mismatched end tag of " + element->name);
                ++m_pos;
                return element;
            }
            // Any other '<' begins a child. Nesting is handled by recursion, and a child's failure
            // propagates with its own message.
            std::unique_ptr<XmlElement> child = Element();
            if (!child)
                return nullptr;
            element->children.push_back(std::move(child));
        }
    }

    std::string m_text;
    size_t m_pos = 0;
    std::string m_error;
};

}  // namespace kvtest

#endif
