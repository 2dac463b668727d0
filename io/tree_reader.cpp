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

// Builds the node bounds as the scan goes. Every pending subtree is a
// linked list of leaves (leaves are numbered in the order they are met), so
// merging two subtrees costs one link; the leaf order is read off the lists
// when the scan is done.
class BoundsBuilder : public TreeEvents {
public:
    void leaf(int sequence) override {
        const int id = static_cast<int>(sequence_.size());
        sequence_.push_back(sequence);
        next_.push_back(-1);
        pending_.push_back({id, id});
    }
    void close() override {
        const List top = pending_.back();
        pending_.pop_back();
        List& below = pending_.back();
        next_[static_cast<std::size_t>(top.tail)] = below.head;
        closed_.push_back({top.head, below.head, below.tail});
        below.head = top.head;
    }

    NodeMatrix finish(int sequences) {
        std::vector<int> order, position(sequence_.size());
        order.reserve(sequence_.size());
        for (const List& list : pending_)
            for (int id = list.head; id >= 0; id = next_[static_cast<std::size_t>(id)]) {
                position[static_cast<std::size_t>(id)] = static_cast<int>(order.size());
                order.push_back(sequence_[static_cast<std::size_t>(id)]);
            }
        std::vector<NodeMatrix::Node> nodes;
        nodes.reserve(closed_.size());
        for (const Closed& c : closed_)
            nodes.push_back({position[static_cast<std::size_t>(c.top)], position[static_cast<std::size_t>(c.below)],
                             position[static_cast<std::size_t>(c.last)] + 1});
        return NodeMatrix(sequences, std::move(order), std::move(nodes));
    }

private:
    struct List {
        int head, tail;
    };
    // A node by its leaves: the first of group 0, the first and the last of
    // group 1.
    struct Closed {
        int top, below, last;
    };
    std::vector<int> sequence_, next_;
    std::vector<List> pending_;
    std::vector<Closed> closed_;
};

}  // namespace

void scanTree(const MultiSequence& alignment, std::istream& in, std::ostream& log, TreeEvents& events) {
    std::string text;
    for (std::string line; std::getline(in, line);) text += line;
    log << '\n' << "The tree is: " << text << '\n';

    const int n = static_cast<int>(alignment.sequences.size());
    const LeafMatcher matcher(alignment);
    std::vector<char> named(static_cast<std::size_t>(n), 0);
    // The duplicate check bounds the number of pending subtrees by n.
    std::size_t pending = 0;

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
                events.leaf(k);
                ++pending;
            }
        }
        if (text[p] == ')') {
            ++p;
            // A ')' that ends the text, or that finds fewer than two pending
            // subtrees, closes nothing.
            if (p < size && text[p] != '\0' && pending >= 2) {
                events.close();
                --pending;
            }
            continue;
        }
        ++p;
    }
}

NodeMatrix computeNodeMatrix(const MultiSequence& alignment, std::istream& in, std::ostream& log) {
    BoundsBuilder builder;
    scanTree(alignment, in, log, builder);
    return builder.finish(static_cast<int>(alignment.sequences.size()));
}

}  // namespace trirefine
