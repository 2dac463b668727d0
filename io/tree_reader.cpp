#include "io/tree_reader.h"

#include <string>
#include <unordered_map>
#include <vector>

#include "core/run_error.h"

namespace trirefine {

namespace {

const char* const INVALID_TREE = "Invalid tree specified ";

std::string lowerCase(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return text;
}

// Carriage returns act as blanks so that CR LF files read like LF files.
bool isSeparator(char c) { return c == ' ' || c == ',' || c == '(' || c == ')' || c == '\r'; }
bool endsName(char c) {
    return c == ' ' || c == ',' || c == ')' || c == ':' || c == ';' || c == '\r';
}

// Resolves leaf names to sequence indexes: a sequence whose identifier (the
// header up to the first blank, tab or carriage return) equals the name comes
// first; otherwise the first header that contains the name. Both compare
// without regard to ASCII case.
class LeafMatcher {
public:
    explicit LeafMatcher(const MultiSequence& alignment) {
        const int n = static_cast<int>(alignment.sequences.size());
        headers_.reserve(n);
        for (int k = 0; k < n; ++k) {
            std::string header = lowerCase(alignment.sequences[k].header);
            std::size_t end = header.find_first_of(" \t\r", 1);
            if (end == std::string::npos) end = header.size();
            identifiers_.emplace(header.substr(1, end - 1), k);  // keeps the first k
            headers_.push_back(std::move(header));
        }
    }

    int match(const std::string& name) const {
        const std::string key = lowerCase(name);
        auto found = identifiers_.find(key);
        if (found != identifiers_.end()) return found->second;
        for (std::size_t k = 0; k < headers_.size(); ++k)
            if (headers_[k].find(key) != std::string::npos) return static_cast<int>(k);
        return -1;
    }

private:
    std::vector<std::string> headers_;
    std::unordered_map<std::string, int> identifiers_;
};

}  // namespace

NodeMatrix computeNodeMatrix(const MultiSequence& alignment, std::istream& in, std::ostream& log) {
    std::string text;
    for (std::string line; std::getline(in, line);) text += line;
    log << '\n' << "The tree is: " << text << '\n';

    const int n = static_cast<int>(alignment.sequences.size());
    const LeafMatcher matcher(alignment);
    std::vector<char> named(static_cast<std::size_t>(n), 0);
    // Pending subtrees; the duplicate check bounds their number by n.
    std::vector<std::vector<int>> pending;
    std::vector<char> inMerged(static_cast<std::size_t>(n), 0);
    NodeMatrix nodes;

    bool lengthMode = false;
    std::size_t p = 0;
    const std::size_t size = text.size();
    while (p < size && text[p] != '\0') {
        const char ch = text[p];
        if (ch == ':') {
            lengthMode = true;
            ++p;
            continue;
        }
        if (isSeparator(ch)) lengthMode = false;
        if (lengthMode) {
            ++p;
            continue;
        }
        if (!isSeparator(ch) && ch != ';') {
            const std::size_t start = p;
            while (p < size && !endsName(text[p])) ++p;
            const std::string name = text.substr(start, p - start);
            --p;  // on the name's last character
            // A name right after ')' labels that internal node (a support
            // value, say): it is consumed and names no sequence.
            const bool nodeLabel = start > 0 && text[start - 1] == ')';
            if (!nodeLabel) {
                const int k = matcher.match(name);
                if (k < 0 || named[static_cast<std::size_t>(k)]) throw RunError(INVALID_TREE);
                named[static_cast<std::size_t>(k)] = 1;
                pending.push_back({k});
            }
        }
        if (text[p] == ')') {
            ++p;
            // A ')' that ends the text, or that finds fewer than two pending
            // subtrees, closes nothing.
            if (p < size && text[p] != '\0' && pending.size() >= 2) {
                SafeVector<SafeVector<int>> node(3, SafeVector<int>());
                std::vector<int> merged = pending.back();
                const std::vector<int>& below = pending[pending.size() - 2];
                for (int k : merged) node[0].push_back(k);
                for (int k : below) {
                    node[1].push_back(k);
                    merged.push_back(k);
                }
                pending.pop_back();
                for (int k : merged) inMerged[static_cast<std::size_t>(k)] = 1;
                for (int k = 0; k < n; ++k)
                    if (!inMerged[static_cast<std::size_t>(k)]) node[2].push_back(k);
                for (int k : merged) inMerged[static_cast<std::size_t>(k)] = 0;
                pending.back() = std::move(merged);
                nodes.push_back(std::move(node));
            }
            continue;
        }
        ++p;
    }
    return nodes;
}

}  // namespace trirefine
