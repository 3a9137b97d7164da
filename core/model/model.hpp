#pragma once
// The document as the program holds it: blocks of every kind, rich text with
// its inline objects, tables, and the cover. Readers and writers build on it.

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <compare>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

namespace velto::model {

// Colours are stored by name; the theme decides how a name looks.
using ColorName = std::string;

// Identity of a block within the running program; 0 stands for the title.
using BlockId = std::uint64_t;

// Draws from the process-wide counter (first value 1, never 0).
BlockId next_block_id();

// The object character U+FFFC that stands in the text for an inline object.
inline constexpr std::string_view OBJECT_CHAR = "\xEF\xBF\xBC";

enum class Alignment : std::uint8_t { Left = 0, Center = 1, Right = 2 };

struct MediaSource {
    std::string kind;  // "src", "path", "token" or the attribute it was read from
    std::string value;
    bool operator==(const MediaSource&) const = default;
};

struct CropRect {
    float left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const CropRect&) const = default;
};

struct ImageBlock {
    MediaSource source;
    std::optional<float> width;
    std::optional<float> height;
    std::optional<std::string> caption;
    std::optional<CropRect> crop;
    bool operator==(const ImageBlock&) const = default;
};

struct CountdownBlock {
    double duration = 0;
    std::int64_t start_time = 0;
    bool notify = true;
    std::string color = "#FF8800";
    std::uint8_t timing = 0;  // 0 runs for a duration, 1 runs to a date
    std::uint32_t days = 0, hours = 0, minutes = 0, seconds = 0;
    std::string date;
    std::string time;
    bool operator==(const CountdownBlock&) const = default;
};

struct FileCard {
    MediaSource source;  // kind "path" or "token"
    std::string name;
    std::uint8_t view_type = 0;  // 0 card, 1 preview
    bool operator==(const FileCard&) const = default;
};

// ---- Inline objects

enum class ButtonAction : std::uint8_t { OpenLink = 0, DuplicatePage = 1, FollowPage = 2 };

struct InlineFormula {
    std::string latex;
    bool operator==(const InlineFormula&) const = default;
};

struct InlineButton {
    std::string label;
    std::string target;
    std::string color = "light-blue";
    ButtonAction action = ButtonAction::OpenLink;
    bool operator==(const InlineButton&) const = default;
};

struct Reminder {
    std::int64_t expire_time = 0;
    std::int64_t notify_time = 0;
    bool should_notify = false;
    bool is_whole_day = false;
    bool operator==(const Reminder&) const = default;
};

struct DocMention {
    std::string doc_id;
    std::string label;
    bool operator==(const DocMention&) const = default;
};

struct InlineElement {
    std::string name;
    bool operator==(const InlineElement&) const = default;
};

enum class InlineTag : std::uint8_t { Formula = 0, File = 1, Button = 2, Reminder = 3, Mention = 4, Element = 5 };

struct InlineValue : std::variant<InlineFormula, FileCard, InlineButton, Reminder, DocMention, InlineElement> {
    using Formula = InlineFormula;
    using File = FileCard;
    using Button = InlineButton;
    using Reminder = model::Reminder;
    using Mention = DocMention;
    using Element = InlineElement;
    using variant::variant;
    using variant::operator=;
    InlineTag tag() const { return static_cast<InlineTag>(index()); }
};

// An inline object and its XML form; the XML alone decides equality, so an
// object made in the editor equals the same object read from a file.
struct InlineObject {
    InlineValue value;
    std::string xml;
    bool operator==(const InlineObject& other) const { return xml == other.xml; }
};

// ---- Rich text

// An optional value held behind a pointer, read and written as std::optional
// is. An empty one is a single null pointer where std::optional keeps room for
// the whole value: most runs of text carry no object, link or colour, and a
// large paste makes millions of runs. Copies are deep, so no two holders
// share a value.
template <class T>
class Boxed {
    template <class U>
    static constexpr bool is_value_like =
        !std::is_same_v<std::remove_cvref_t<U>, Boxed> && !std::is_same_v<std::remove_cvref_t<U>, std::nullopt_t> &&
        !std::is_same_v<std::remove_cvref_t<U>, std::optional<T>> &&
        !std::is_same_v<std::remove_cvref_t<U>, std::in_place_t>;

public:
    using value_type = T;

    Boxed() noexcept = default;
    Boxed(std::nullopt_t) noexcept {}
    template <class U = T>
    requires(is_value_like<U>&& std::is_constructible_v<T, U&&>) Boxed(U&& value)
        : value_(std::make_unique<T>(std::forward<U>(value))) {}
    Boxed(const std::optional<T>& value) : value_(value ? std::make_unique<T>(*value) : nullptr) {}
    Boxed(std::optional<T>&& value) : value_(value ? std::make_unique<T>(std::move(*value)) : nullptr) {}
    Boxed(const Boxed& other) : value_(other.value_ ? std::make_unique<T>(*other.value_) : nullptr) {}
    Boxed(Boxed&&) noexcept = default;
    ~Boxed() = default;

    Boxed& operator=(const Boxed& other) {
        if (this == &other) return *this;
        if (!other.value_) value_.reset();
        else if (value_) *value_ = *other.value_;
        else value_ = std::make_unique<T>(*other.value_);
        return *this;
    }
    Boxed& operator=(Boxed&&) noexcept = default;
    Boxed& operator=(std::nullopt_t) noexcept {
        value_.reset();
        return *this;
    }
    template <class U = T>
    requires(is_value_like<U>&& std::is_constructible_v<T, U&&>&& std::is_assignable_v<T&, U&&>) Boxed& operator=(
        U&& value) {
        if (value_) *value_ = std::forward<U>(value);
        else value_ = std::make_unique<T>(std::forward<U>(value));
        return *this;
    }

    operator std::optional<T>() const { return value_ ? std::optional<T>(*value_) : std::nullopt; }

    bool has_value() const noexcept { return value_ != nullptr; }
    explicit operator bool() const noexcept { return has_value(); }
    T& operator*() & { return *value_; }
    const T& operator*() const& { return *value_; }
    T&& operator*() && { return std::move(*value_); }
    T* operator->() { return value_.get(); }
    const T* operator->() const { return value_.get(); }
    T& value() & { return value_ ? *value_ : throw std::bad_optional_access(); }
    const T& value() const& { return value_ ? *value_ : throw std::bad_optional_access(); }
    template <class U>
    T value_or(U&& fallback) const {
        return value_ ? *value_ : static_cast<T>(std::forward<U>(fallback));
    }
    void reset() noexcept { value_.reset(); }
    template <class... Args>
    T& emplace(Args&&... args) {
        value_ = std::make_unique<T>(std::forward<Args>(args)...);
        return *value_;
    }

    friend bool operator==(const Boxed& a, const Boxed& b) {
        return a.has_value() == b.has_value() && (!a.has_value() || *a.value_ == *b.value_);
    }
    friend bool operator==(const Boxed& a, std::nullopt_t) { return !a.has_value(); }
    friend bool operator==(const Boxed& a, const std::optional<T>& b) {
        return a.has_value() == b.has_value() && (!a.has_value() || *a.value_ == *b);
    }
    template <class U>
    requires(is_value_like<U>) friend bool operator==(const Boxed& a, const U& b) {
        return a.has_value() && *a.value_ == b;
    }

private:
    std::unique_ptr<T> value_;
};

struct TextStyle {
    Boxed<InlineObject> object;
    Boxed<std::string> link;
    Boxed<ColorName> color;
    Boxed<ColorName> background;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikethrough = false;
    bool code = false;
    bool operator==(const TextStyle&) const = default;
};

struct StyleRun {
    TextStyle style;
    std::uint64_t len = 0;
    bool operator==(const StyleRun&) const = default;

    static bool same_style(const TextStyle& a, const TextStyle& b);
    static bool slice_eq(const std::vector<StyleRun>& a, const std::vector<StyleRun>& b);
};

// One colour of a colour operation: keep it, clear it or set it.
struct ColorChange {
    enum Op : std::uint8_t { Keep, Clear, Set };
    Op op = Keep;
    ColorName name;
    static ColorChange keep() { return {}; }
    static ColorChange clear() { return {Clear, {}}; }
    static ColorChange set(ColorName name) { return {Set, std::move(name)}; }
    bool operator==(const ColorChange&) const = default;
};

using StyleChange = std::function<void(TextStyle&)>;
using MarkSetter = void (*)(TextStyle&, bool);

struct RichText {
    std::string text;
    std::vector<StyleRun> runs;
    bool operator==(const RichText&) const = default;

    static RichText plain(std::string_view text);
    static RichText from_string(std::string text);

    std::size_t len() const { return text.size(); }
    bool is_empty() const { return text.empty(); }

    // Clamps to the length, then moves back to the start of the character.
    std::size_t snap(std::size_t offset) const;
    std::pair<std::size_t, std::size_t> clamp_range(std::size_t start, std::size_t end) const;

    void push_styled(std::string_view piece, const TextStyle& style);
    void append(const RichText& other);
    RichText slice(std::size_t start, std::size_t end) const;
    void splice(std::size_t start, std::size_t end, const RichText& inserted);
    void insert_styled(std::size_t offset, std::string_view piece, const TextStyle& style);
    RichText split_off(std::size_t offset);

    TextStyle style_at(std::size_t offset) const;
    void update_style(std::size_t start, std::size_t end, const StyleChange& change);
    void set_inline_object(std::size_t start, std::size_t end, const InlineObject& object);
    void set_mark(std::size_t start, std::size_t end, MarkSetter setter, bool on);
    void apply_mark(std::size_t start, std::size_t end, MarkSetter setter);
    void clear_mark(std::size_t start, std::size_t end, MarkSetter setter);
    void set_typed_link(std::size_t start, std::size_t end, const std::string& link);
    void set_link_str(std::size_t start, std::size_t end, std::string_view link);
    void set_link(std::size_t start, std::size_t end, const std::string& link);
    void remove_link(std::size_t start, std::size_t end);
    void set_colors(std::size_t start, std::size_t end, const ColorChange& color, const ColorChange& background);

    // Offsets are not snapped here; an empty range tests the style typing would get.
    bool range_all(std::size_t start, std::size_t end, const std::function<bool(const TextStyle&)>& pred) const;

    // The text without object characters; formulas give their LaTeX source.
    std::string plain_text() const;

private:
    void restyle(std::size_t start, std::size_t end, const StyleChange& change);
};

bool runs_unchanged_by(const std::vector<StyleRun>& runs, const StyleChange& change);

// Clamps an offset to the text, then moves it back to the start of its
// character; at most three steps, so that damaged text stays safe.
std::size_t snap_to_char(std::string_view text, std::size_t offset);

// The bytes [at, at + len) of a text, cut to its end: walking runs over a text
// they do not cover exactly yields short pieces rather than a fault.
inline std::string_view piece_of(std::string_view text, std::size_t at, std::size_t len) {
    if (at >= text.size()) return {};
    return text.substr(at, len);
}

// ---- Blocks

struct Block;

namespace detail {
// The object behind `shared`, first copied when another holder shares it.
// The fence pairs with the release of a copy dropped on another thread.
template <class T>
T& own(std::shared_ptr<T>& shared) {
    if (shared.use_count() != 1) {
        shared = std::make_shared<T>(std::as_const(*shared));
    } else {
        std::atomic_thread_fence(std::memory_order_acquire);
    }
    return *shared;
}
}  // namespace detail

// The child list of a block and the top-level list of a document: a vector of
// blocks with value semantics whose copies share unchanged blocks. The blocks
// sit in chunks of a few dozen behind one shared root, so a copy (an undo
// snapshot) costs one pointer, and the first edit after it copies the root's
// chunk pointers, the one chunk it touches and the one block. A list of one
// block holds that block alone, without root or chunk, until it grows: most
// child lists and table cells hold one block, and a large paste makes them by
// the hundred thousand. An empty list holds nothing.
// A block is copied on its first mutable access while another list shares it
// (mutable operator[], front/back, non-const iteration). Read through a const
// list where no change is meant, and never keep a reference into a list
// across a copy of it: a mutable reference taken before the copy reaches the
// block both copies share.
class BlockList {
    using Node = std::shared_ptr<Block>;

public:
    using value_type = Block;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    using reference = Block&;
    using const_reference = const Block&;

    class const_iterator;
    class iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = Block;
        using difference_type = std::ptrdiff_t;
        using pointer = Block*;
        using reference = Block&;
        iterator() = default;
        Block& operator*() const { return (*list_)[static_cast<std::size_t>(index_)]; }
        Block* operator->() const { return &**this; }
        Block& operator[](difference_type n) const { return *(*this + n); }
        iterator& operator++() {
            ++index_;
            return *this;
        }
        iterator operator++(int) {
            auto old = *this;
            ++index_;
            return old;
        }
        iterator& operator--() {
            --index_;
            return *this;
        }
        iterator operator--(int) {
            auto old = *this;
            --index_;
            return old;
        }
        iterator& operator+=(difference_type n) {
            index_ += n;
            return *this;
        }
        iterator& operator-=(difference_type n) {
            index_ -= n;
            return *this;
        }
        friend iterator operator+(iterator it, difference_type n) { return it += n; }
        friend iterator operator+(difference_type n, iterator it) { return it += n; }
        friend iterator operator-(iterator it, difference_type n) { return it -= n; }
        friend difference_type operator-(const iterator& a, const iterator& b) { return a.index_ - b.index_; }
        friend bool operator==(const iterator& a, const iterator& b) { return a.index_ == b.index_; }
        friend auto operator<=>(const iterator& a, const iterator& b) { return a.index_ <=> b.index_; }

    private:
        friend class BlockList;
        friend class const_iterator;
        iterator(BlockList* list, std::ptrdiff_t index) : list_(list), index_(index) {}
        BlockList* list_ = nullptr;
        std::ptrdiff_t index_ = 0;
    };

    class const_iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = Block;
        using difference_type = std::ptrdiff_t;
        using pointer = const Block*;
        using reference = const Block&;
        const_iterator() = default;
        const_iterator(iterator it) : list_(it.list_), index_(it.index_) {}
        const Block& operator*() const {
            // The chunk of the last step is remembered, so a walk finds each chunk once.
            if (index_ < lo_ || index_ >= hi_) list_->chunk_of(index_, base_, lo_, hi_);
            return *base_[index_ - lo_];
        }
        const Block* operator->() const { return &**this; }
        const Block& operator[](difference_type n) const { return *(*this + n); }
        const_iterator& operator++() {
            ++index_;
            return *this;
        }
        const_iterator operator++(int) {
            auto old = *this;
            ++index_;
            return old;
        }
        const_iterator& operator--() {
            --index_;
            return *this;
        }
        const_iterator operator--(int) {
            auto old = *this;
            --index_;
            return old;
        }
        const_iterator& operator+=(difference_type n) {
            index_ += n;
            return *this;
        }
        const_iterator& operator-=(difference_type n) {
            index_ -= n;
            return *this;
        }
        friend const_iterator operator+(const_iterator it, difference_type n) { return it += n; }
        friend const_iterator operator+(difference_type n, const_iterator it) { return it += n; }
        friend const_iterator operator-(const_iterator it, difference_type n) { return it -= n; }
        friend difference_type operator-(const const_iterator& a, const const_iterator& b) {
            return a.index_ - b.index_;
        }
        friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.index_ == b.index_; }
        friend auto operator<=>(const const_iterator& a, const const_iterator& b) { return a.index_ <=> b.index_; }

    private:
        friend class BlockList;
        const_iterator(const BlockList* list, std::ptrdiff_t index) : list_(list), index_(index) {}
        const BlockList* list_ = nullptr;
        std::ptrdiff_t index_ = 0;
        mutable const Node* base_ = nullptr;
        mutable std::ptrdiff_t lo_ = 0;
        mutable std::ptrdiff_t hi_ = 0;
    };

    using reverse_iterator = std::reverse_iterator<iterator>;
    using const_reverse_iterator = std::reverse_iterator<const_iterator>;

    BlockList() = default;
    BlockList(std::initializer_list<Block> blocks);
    BlockList(std::vector<Block> blocks);
    template <std::input_iterator It>
    BlockList(It first, It last) {
        insert(cend(), first, last);
    }

    std::size_t size() const {
        if (one_) return 1;
        return root_ && !root_->ends.empty() ? root_->ends.back() : 0;
    }
    bool empty() const { return size() == 0; }
    void reserve(std::size_t) {}
    void clear() {
        one_.reset();
        root_.reset();
    }

    const Block& operator[](std::size_t i) const {
        if (one_) return *one_;
        auto [chunk, offset] = locate(i);
        return *root_->chunks[chunk]->nodes[offset];
    }
    Block& operator[](std::size_t i) { return detach(mutable_node(i)); }
    const Block& at(std::size_t i) const;
    Block& at(std::size_t i);
    const Block& front() const { return (*this)[0]; }
    Block& front() { return (*this)[0]; }
    const Block& back() const { return (*this)[size() - 1]; }
    Block& back() { return (*this)[size() - 1]; }

    iterator begin() { return iterator(this, 0); }
    iterator end() { return iterator(this, static_cast<std::ptrdiff_t>(size())); }
    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, static_cast<std::ptrdiff_t>(size())); }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }
    reverse_iterator rbegin() { return reverse_iterator(end()); }
    reverse_iterator rend() { return reverse_iterator(begin()); }
    const_reverse_iterator rbegin() const { return const_reverse_iterator(end()); }
    const_reverse_iterator rend() const { return const_reverse_iterator(begin()); }

    void push_back(const Block& block);
    void push_back(Block&& block);
    template <class... Args>
    Block& emplace_back(Args&&... args) {
        Node node = std::make_shared<Block>(std::forward<Args>(args)...);
        Block& made = *node;
        if (empty()) {
            one_ = std::move(node);
        } else {
            std::vector<Node> one;
            one.push_back(std::move(node));
            insert_nodes(size(), std::move(one));
        }
        return made;
    }
    void pop_back() { erase_range(size() - 1, size()); }

    iterator insert(const_iterator pos, const Block& block);
    iterator insert(const_iterator pos, Block&& block);
    iterator insert(const_iterator pos, std::initializer_list<Block> blocks);
    template <std::input_iterator It>
    iterator insert(const_iterator pos, It first, It last) {
        std::size_t at = index_of(pos);
        std::vector<Node> added;
        for (; first != last; ++first) added.push_back(std::make_shared<Block>(*first));
        insert_nodes(at, std::move(added));
        return iterator(this, static_cast<std::ptrdiff_t>(at));
    }
    // Inserts the blocks of another list, sharing them.
    iterator insert_list(const_iterator pos, const BlockList& blocks);
    iterator erase(const_iterator pos);
    iterator erase(const_iterator first, const_iterator last);
    template <class Pred>
    std::size_t erase_if(Pred pred) {
        std::vector<bool> gone(size());
        std::size_t count = 0;
        std::size_t i = 0;
        for (const Block& block : std::as_const(*this)) {
            if (pred(block)) {
                gone[i] = true;
                ++count;
            }
            ++i;
        }
        // A list with nothing to erase stays as it is, sharing every chunk.
        if (count != 0) keep_only(gone);
        return count;
    }
    void swap(BlockList& other) noexcept {
        one_.swap(other.one_);
        root_.swap(other.root_);
    }

    // The next run [first, last) of indices from `from` on whose blocks may hold
    // the id at any depth; {size(), size()} when none is left. A chunk that no
    // edit can reach remembers the ids it holds, so a search skips it unless
    // the id is there; every other chunk is a candidate.
    std::pair<std::size_t, std::size_t> id_run(BlockId id, std::size_t from) const;
    // The index runs, in order, of the blocks in chunks that `before` does not
    // share: all that can differ from the list `before` was copied from.
    std::vector<std::pair<std::size_t, std::size_t>> runs_changed_since(const BlockList& before) const;
    // `digest` of every block, folded in order with the count. A chunk that
    // no edit can reach remembers its part, so an unchanged list costs a step
    // per chunk. The memo is kept for the first function that asks a chunk;
    // another one is computed each time. The fold follows the chunks, so two
    // lists of the same blocks built apart may differ.
    using BlockDigest = std::uint64_t (*)(const Block&);
    std::uint64_t digest(BlockDigest digest) const;
    // Whether a folded heading before `index` hides the block there, whose
    // own heading level is `level` (255 for any other block): looking back,
    // the last heading of a lower level stands over it, then the last one of
    // a lower level still before that, and so on up to level 1. A chunk that
    // no edit can reach remembers its lowest heading level and whether one of
    // its headings is folded, so a long look back costs a step per chunk.
    bool under_folded_heading(std::size_t index, std::uint8_t level) const;

    std::vector<Block> to_vector() const;

    // Blocks that are shared compare equal without a walk.
    bool operator==(const BlockList& other) const { return shares_all(other) || equal_blocks(other); }

    // How many leading and trailing blocks `now` shares with `old` by
    // identity (the same stored block, not an equal one). A copy shares every
    // block until it is changed, so what lies between is all an edit touched.
    static std::pair<std::size_t, std::size_t> shared_ends(const BlockList& old, const BlockList& now);

private:
    friend struct Document;
    friend class TableRow;
    friend std::uint64_t estimated_size(const BlockList& blocks);
    friend void tidy_blocks(BlockList& blocks);
    std::uint64_t estimate(bool frozen) const;
    static std::uint64_t estimate(const Block& block, bool frozen);

    static constexpr std::size_t CHUNK = 64;
    static constexpr std::size_t CHUNK_MAX = 2 * CHUNK;
    static constexpr std::uint64_t UNKNOWN = UINT64_MAX;
    static constexpr std::uint16_t HEADINGS_UNKNOWN = UINT16_MAX;
    static constexpr std::uint16_t HEADING_FOLDED = 0x100;

    struct Chunk {
        std::vector<Node> nodes;
        // Facts about the subtrees of the chunk's blocks, recorded only while the
        // chunk is shared (no edit can reach it then) and dropped on mutable access.
        mutable std::atomic<std::uint64_t> estimate{UNKNOWN};
        mutable std::atomic<bool> tidy{false};
        // The lowest heading level among the chunk's own blocks (their
        // children aside), with HEADING_FOLDED when one of those is folded.
        mutable std::atomic<std::uint16_t> headings{HEADINGS_UNKNOWN};
        // Every id in the blocks' subtrees, sorted, and its ends, which reject
        // most ids without reading the list: ids grow over time, so the blocks
        // of a chunk mostly hold a narrow range of them.
        mutable std::atomic<const std::vector<BlockId>*> ids{nullptr};
        mutable std::atomic<BlockId> low{0};
        mutable std::atomic<BlockId> high{0};
        struct Digest {
            BlockDigest by = nullptr;
            std::uint64_t value = 0;
        };
        mutable std::atomic<const Digest*> digest{nullptr};
        Chunk() = default;
        explicit Chunk(std::vector<Node> list) : nodes(std::move(list)) {}
        Chunk(const Chunk& other) : nodes(other.nodes) {}
        Chunk& operator=(const Chunk&) = delete;
        ~Chunk() {
            delete ids.load(std::memory_order_relaxed);
            delete digest.load(std::memory_order_relaxed);
        }
        void forget() {
            delete digest.exchange(nullptr, std::memory_order_relaxed);
            estimate.store(UNKNOWN, std::memory_order_relaxed);
            tidy.store(false, std::memory_order_relaxed);
            headings.store(HEADINGS_UNKNOWN, std::memory_order_relaxed);
            delete ids.exchange(nullptr, std::memory_order_relaxed);
            low.store(0, std::memory_order_relaxed);
            high.store(0, std::memory_order_relaxed);
        }
        bool may_hold(BlockId id, bool frozen, long uses) const;
    };
    struct Root {
        std::vector<std::shared_ptr<Chunk>> chunks;
        std::vector<std::size_t> ends;  // one past each chunk's last index
    };

    static Block& detach(Node& node);
    template <class T>
    static T& unshare(std::shared_ptr<T>& shared);
    std::pair<std::size_t, std::size_t> locate(std::size_t i) const;
    void chunk_of(std::ptrdiff_t i, const Node*& base, std::ptrdiff_t& lo, std::ptrdiff_t& hi) const;
    Node& mutable_node(std::size_t i);
    void insert_nodes(std::size_t at, std::vector<Node> nodes);
    void erase_range(std::size_t first, std::size_t last);
    void keep_only(const std::vector<bool>& gone);
    void rebuild(std::vector<Node> nodes);
    static void renumber(Root& root, std::size_t from = 0);
    static std::size_t index_of(const_iterator pos) { return static_cast<std::size_t>(pos.index_); }
    // The blocks in order, a run per chunk, each named by its chunk; the
    // block of a one-block list is a run of its own, named by the block.
    std::vector<std::pair<const void*, std::span<const Node>>> node_runs() const;
    // Moves the block of a one-block list into a root of one chunk; the root, unshared.
    Root& rooted();
    // Whether both lists hold the very same storage.
    bool shares_all(const BlockList& other) const { return one_ == other.one_ && root_ == other.root_; }
    // Block by block, for lists in storage of their own.
    bool equal_blocks(const BlockList& other) const;
    // At most one of the two is set: one_ for a list of one block.
    Node one_;
    std::shared_ptr<Root> root_;
};

template <class Pred>
std::size_t erase_if(BlockList& blocks, Pred pred) {
    return blocks.erase_if(std::move(pred));
}

struct TableCell {
    BlockList blocks;
    std::optional<ColorName> background;
    std::optional<std::string> valign;
    std::uint32_t colspan = 1;  // 0 marks a placeholder covered by a merged cell
    std::uint32_t rowspan = 1;
    bool operator==(const TableCell&) const = default;

    // An anchor cell holding one empty paragraph with a fresh id.
    static TableCell create();
    // The placeholder at a covered position: no content, spans 0.
    static TableCell covered() { return TableCell{{}, {}, {}, 0, 0}; }
    bool is_covered() const { return colspan == 0; }
};

// A table's row of cells. Versions of a document share a row until one of
// them writes to it: an edit in a cell copies that row, not the whole table.
// Read through a const row; any mutable access takes a row of its own first,
// so a reference or iterator taken that way belongs to this version alone.
class TableRow {
public:
    using Cells = std::vector<TableCell>;
    using value_type = TableCell;
    using size_type = std::size_t;
    using iterator = Cells::iterator;
    using const_iterator = Cells::const_iterator;

    TableRow() = default;
    TableRow(Cells cells) : cells_(cells.empty() ? nullptr : std::make_shared<Shared>(std::move(cells))) {}
    TableRow(std::initializer_list<TableCell> cells) : TableRow(Cells(cells)) {}
    explicit TableRow(std::size_t count, const TableCell& cell = {}) : TableRow(Cells(count, cell)) {}

    const Cells& cells() const { return cells_ ? cells_->cells : empty_cells(); }
    // The cells of this version alone.
    Cells& cells_mut();
    // Whether both rows read the very same cells: then they are equal.
    bool shares(const TableRow& other) const { return cells_ == other.cells_; }

    std::size_t size() const { return cells_ ? cells_->cells.size() : 0; }
    bool empty() const { return size() == 0; }
    const TableCell* data() const { return cells().data(); }
    const TableCell& operator[](std::size_t i) const { return cells_->cells[i]; }
    TableCell& operator[](std::size_t i) { return cells_mut()[i]; }
    const TableCell& front() const { return cells_->cells.front(); }
    TableCell& front() { return cells_mut().front(); }
    const_iterator begin() const { return cells().begin(); }
    const_iterator end() const { return cells().end(); }
    iterator begin() { return cells_mut().begin(); }
    iterator end() { return cells_mut().end(); }

    void push_back(TableCell cell) { cells_mut().push_back(std::move(cell)); }
    template <class... Args>
    TableCell& emplace_back(Args&&... args) {
        return cells_mut().emplace_back(std::forward<Args>(args)...);
    }
    // An iterator read from a row still shared points into the shared cells:
    // its place is taken before the row takes cells of its own.
    template <class... Args>
    iterator insert(const_iterator at, Args&&... args) {
        const auto i = at - cells().cbegin();
        Cells& cells = cells_mut();
        return cells.insert(cells.begin() + i, std::forward<Args>(args)...);
    }
    iterator erase(const_iterator at) { return erase(at, at + 1); }
    iterator erase(const_iterator first, const_iterator last) {
        const auto from = first - cells().cbegin(), to = last - cells().cbegin();
        Cells& cells = cells_mut();
        return cells.erase(cells.begin() + from, cells.begin() + to);
    }
    void resize(std::size_t count) { cells_mut().resize(count); }
    void resize(std::size_t count, const TableCell& cell) { cells_mut().resize(count, cell); }
    void reserve(std::size_t count) { cells_mut().reserve(count); }
    void clear() { cells_.reset(); }

    friend bool operator==(const TableRow& a, const TableRow& b) { return a.shares(b) || a.cells() == b.cells(); }

    // The longest rowspan of the row's anchor cells; 1 when none spans rows.
    std::uint32_t tallest_span() const;
    // `estimate_size` summed over the blocks of every cell at any depth.
    // `frozen`: no edit can reach the row through what holds it.
    std::uint64_t estimate(bool frozen) const;

private:
    // The cells, and facts about them recorded only while the row is shared
    // (no edit can reach it then) and dropped on mutable access.
    struct Shared {
        Cells cells;
        mutable std::atomic<std::uint64_t> estimate{BlockList::UNKNOWN};
        mutable std::atomic<std::uint32_t> tallest{0};  // 0: not known
        Shared() = default;
        explicit Shared(Cells list) : cells(std::move(list)) {}
        Shared(const Shared& other) : cells(other.cells) {}
        Shared& operator=(const Shared&) = delete;
    };
    static const Cells& empty_cells();
    std::shared_ptr<Shared> cells_;  // none: no cells
};

// Inclusive rectangle of grid positions.
struct CellRect {
    std::uint64_t top = 0, left = 0, bottom = 0, right = 0;
    bool operator==(const CellRect&) const = default;
    bool contains(std::uint64_t row, std::uint64_t col) const {
        return top <= row && row <= bottom && left <= col && col <= right;
    }
};

struct CellPlacement;

struct Table {
    std::vector<float> widths;
    std::vector<TableRow> rows;
    std::uint64_t header_rows = 0;
    bool header_column = false;
    bool operator==(const Table&) const = default;

    std::size_t column_count() const { return widths.size(); }
    std::size_t row_count() const { return rows.size(); }

    void normalize();
    std::pair<std::uint64_t, std::uint64_t> covering_cell(std::uint64_t row, std::uint64_t col) const;
    CellRect expand_rect(CellRect rect) const;
    void insert_column(std::uint64_t index);
    void insert_row(std::uint64_t index);
    void delete_columns(std::uint64_t start, std::uint64_t end);
    void delete_rows(std::uint64_t start, std::uint64_t end);
    void move_rows(std::uint64_t start, std::uint64_t end, std::uint64_t gap);
    void move_columns(std::uint64_t start, std::uint64_t end, std::uint64_t gap);
    void merge(CellRect rect);
    void split_cell(std::uint64_t row, std::uint64_t col);
    std::vector<CellPlacement> take_anchors();
    void rebuild(std::uint64_t row_count, std::vector<CellPlacement> placements);
    // Text blocks of every anchor cell, row by row: the candidates of a hit test over a table.
    std::vector<BlockId> text_block_ids() const;
};

struct CellPlacement {
    std::uint64_t row = 0, col = 0, rowspan = 1, colspan = 1;
    TableCell cell;
    bool operator==(const CellPlacement&) const = default;
};

// New order of the indices 0..count-1 after moving [start, end) before gap,
// and the new index of the first moved one.
std::pair<std::vector<std::uint64_t>, std::uint64_t> move_order(std::uint64_t count, std::uint64_t start,
                                                                std::uint64_t end, std::uint64_t gap);

namespace kinds {
struct Paragraph {
    bool operator==(const Paragraph&) const = default;
};
struct Heading {
    std::uint8_t level = 1;  // 1 to 9
    bool auto_number = false;
    bool operator==(const Heading&) const = default;
};
struct Bulleted {
    bool operator==(const Bulleted&) const = default;
};
struct Numbered {
    std::optional<std::uint32_t> start;
    bool operator==(const Numbered&) const = default;
};
struct Todo {
    bool done = false;
    bool operator==(const Todo&) const = default;
};
struct Code {
    bool wrap = false;
    std::string language;
    std::optional<std::string> caption;
    bool operator==(const Code&) const = default;
};
struct Quote {
    bool operator==(const Quote&) const = default;
};
struct Callout {
    std::string emoji;
    std::optional<ColorName> background;
    std::optional<ColorName> border;
    std::optional<ColorName> text_color;
    bool operator==(const Callout&) const = default;
};
struct Divider {
    bool operator==(const Divider&) const = default;
};
struct Grid {
    bool operator==(const Grid&) const = default;
};
struct Column {
    float width_ratio = 1.0f;
    bool operator==(const Column&) const = default;
};
struct SubPageList {
    bool operator==(const SubPageList&) const = default;
};
struct Raw {
    std::string tag;
    std::string xml;
    bool operator==(const Raw&) const = default;
};
}  // namespace kinds

enum class BlockTag : std::uint8_t {
    Paragraph = 0,
    Heading = 1,
    Bulleted = 2,
    Numbered = 3,
    Todo = 4,
    Code = 5,
    Quote = 6,
    Callout = 7,
    Divider = 8,
    Image = 9,
    Table = 10,
    Grid = 11,
    Column = 12,
    SubPageList = 13,
    Countdown = 14,
    File = 15,
    Raw = 16,
};

// What a block is. The kinds that carry strings or a grid are held behind a
// pointer, so a block of one of the common small kinds stays small; read
// every kind through model::get_if, model::get and model::holds_alternative,
// which see through the pointer.
struct BlockKind : std::variant<kinds::Paragraph, kinds::Heading, kinds::Bulleted, kinds::Numbered, kinds::Todo,
                                Boxed<kinds::Code>, kinds::Quote, Boxed<kinds::Callout>, kinds::Divider,
                                Boxed<ImageBlock>, Boxed<model::Table>, kinds::Grid, kinds::Column, kinds::SubPageList,
                                Boxed<CountdownBlock>, Boxed<FileCard>, Boxed<kinds::Raw>> {
    using Paragraph = kinds::Paragraph;
    using Heading = kinds::Heading;
    using Bulleted = kinds::Bulleted;
    using Numbered = kinds::Numbered;
    using Todo = kinds::Todo;
    using Code = kinds::Code;
    using Quote = kinds::Quote;
    using Callout = kinds::Callout;
    using Divider = kinds::Divider;
    using Image = ImageBlock;
    using Table = model::Table;
    using Grid = kinds::Grid;
    using Column = kinds::Column;
    using SubPageList = kinds::SubPageList;
    using Countdown = CountdownBlock;
    using File = FileCard;
    using Raw = kinds::Raw;
    using variant::variant;
    using variant::operator=;

    BlockTag tag() const { return static_cast<BlockTag>(index()); }
    // Its text is what the caret edits (kind_facts.hpp's `is_text_kind`).
    bool is_text() const;
    BlockKind clone() const { return *this; }
};

namespace detail {
template <class T, class V>
struct KindSlot {
    static constexpr bool boxed = false;
};
template <class T, class... Kinds>
struct KindSlot<T, std::variant<Kinds...>> {
    static constexpr bool boxed = (std::is_same_v<Kinds, Boxed<T>> || ...);
};
template <class T>
inline constexpr bool boxed_kind = KindSlot<T, BlockKind::variant>::boxed;
}  // namespace detail

// A kind held behind a pointer reads as absent once moved from.
template <class T>
T* get_if(BlockKind* kind) noexcept {
    if constexpr (detail::boxed_kind<T>) {
        auto* box = std::get_if<Boxed<T>>(kind);
        return box && box->has_value() ? &**box : nullptr;
    } else {
        return std::get_if<T>(kind);
    }
}
template <class T>
const T* get_if(const BlockKind* kind) noexcept {
    return get_if<T>(const_cast<BlockKind*>(kind));
}
template <class T>
T& get(BlockKind& kind) {
    if (T* value = get_if<T>(&kind)) return *value;
    throw std::bad_variant_access();
}
template <class T>
const T& get(const BlockKind& kind) {
    return get<T>(const_cast<BlockKind&>(kind));
}
template <class T>
bool holds_alternative(const BlockKind& kind) noexcept {
    return get_if<T>(&kind) != nullptr;
}

struct Block {
    RichText text;
    BlockList children;
    Boxed<ColorName> background;
    BlockKind kind;
    BlockId id = 0;
    bool folded = false;
    Alignment align = Alignment::Left;
    bool operator==(const Block&) const = default;

    static Block paragraph(std::string_view text);
    // A block of the given kind with empty text and a fresh id.
    static Block of_kind(BlockKind kind);

    BlockTag tag() const { return kind.tag(); }
    bool is_text() const { return kind.is_text(); }

    // Deep copy that keeps every id.
    Block clone() const { return *this; }
    void renew_ids();
    Block clone_with_fresh_ids() const;
    Block with_children(BlockList children) const&;
    Block with_children(BlockList children) &&;
};

template <class T>
T& BlockList::unshare(std::shared_ptr<T>& shared) {
    return detail::own(shared);
}

inline Block& BlockList::detach(Node& node) { return unshare(node); }

inline std::pair<std::size_t, std::size_t> BlockList::locate(std::size_t i) const {
    const auto& ends = root_->ends;
    if (ends.size() == 1) return {0, i};
    auto k = static_cast<std::size_t>(std::upper_bound(ends.begin(), ends.end(), i) - ends.begin());
    return {k, i - (k == 0 ? 0 : ends[k - 1])};
}

struct DocumentCover {
    std::string path;
    float x = 0;
    float y = 0;
    bool operator==(const DocumentCover&) const = default;
};

struct TextSegment {
    std::string text;
    std::optional<std::string> target;
    bool operator==(const TextSegment&) const = default;
};

struct MentionRef {
    std::string doc_id;
    std::vector<TextSegment> segments;
    std::uint64_t ordinal = 0;
    bool operator==(const MentionRef&) const = default;
};

struct Document {
    RichText title;
    BlockList blocks;
    std::optional<std::string> icon;
    std::optional<DocumentCover> cover;
    bool operator==(const Document&) const = default;

    // Empty title, no icon or cover, one empty paragraph with a fresh id.
    static Document create();
    Document clone() const { return *this; }

    std::string plain_text() const;
    std::vector<MentionRef> mentions() const;
    std::vector<Reminder> reminders() const;
    std::unordered_map<BlockId, const Block*> blocks_by_id() const;

    // Gives `restored` the icon and fold states of `current`: neither is undone.
    static void carry_view_state(const Document& current, Document& restored);
};

// Pre-order: the block, its children, then every table cell's blocks row by row.
template <class Visit>
void walk_blocks(const BlockList& blocks, Visit&& visit) {
    for (const Block& block : blocks) {
        visit(block);
        walk_blocks(block.children, visit);
        if (const auto* table = model::get_if<Table>(&block.kind)) {
            for (const auto& row : table->rows)
                for (const auto& cell : row) walk_blocks(cell.blocks, visit);
        }
    }
}

// The block itself, then every block below it as walk_blocks orders them.
template <class Visit>
void walk_subtree(const Block& block, Visit&& visit) {
    visit(block);
    walk_blocks(block.children, visit);
    if (const auto* table = model::get_if<Table>(&block.kind)) {
        for (const auto& row : table->rows)
            for (const auto& cell : row) walk_blocks(cell.blocks, visit);
    }
}

template <class Visit>
void walk_blocks_mut(BlockList& blocks, Visit&& visit) {
    for (Block& block : blocks) {
        visit(block);
        walk_blocks_mut(block.children, visit);
        if (auto* table = model::get_if<Table>(&block.kind)) {
            for (auto& row : table->rows)
                for (auto& cell : row) walk_blocks_mut(cell.blocks, visit);
        }
    }
}

std::string display_title(std::string_view title);
bool has_object_char(std::string_view text);

void estimate_size(const Block& block, std::uint64_t& total);
// estimate_size summed over every block of the list at any depth, table cells
// included; the sums of unchanged chunks are remembered between snapshots.
std::uint64_t estimated_size(const BlockList& blocks);
void record_fold_state(const Block& block, std::unordered_map<BlockId, bool>& folds);
void collect_asset_paths(const Block& block, std::vector<std::string>& paths);

CountdownBlock new_countdown();
InlineButton button_object(ButtonAction action);

// Pre-order ids of the text blocks (kinds 0 to 5), skipping covered cells.
void collect_text_block_ids(const BlockList& blocks, std::vector<BlockId>& out);

// Clean-up after structural edits: empty containers go, grids with one column dissolve.
void tidy_blocks(BlockList& blocks);

// ---- Heading numbers and list markers

struct RomanNumeral {
    std::uint32_t value;
    std::string_view digits;
};
inline constexpr std::array<RomanNumeral, 13> ROMAN_NUMERALS{{
    {1000, "m"},
    {900, "cm"},
    {500, "d"},
    {400, "cd"},
    {100, "c"},
    {90, "xc"},
    {50, "l"},
    {40, "xl"},
    {10, "x"},
    {9, "ix"},
    {5, "v"},
    {4, "iv"},
    {1, "i"},
}};

// Larger numbers are written in decimal at Roman depths.
inline constexpr std::uint32_t ROMAN_LIMIT = 99'999;

struct NumberedHeading {
    BlockId id = 0;
    std::uint8_t level = 1;
    bool operator==(const NumberedHeading&) const = default;
};

std::unordered_map<BlockId, std::string> heading_numbers(const BlockList& blocks);
void collect_numbered_headings(const BlockList& blocks, std::vector<NumberedHeading>& headings,
                               std::vector<const BlockList*>& scopes);
std::string list_marker(std::uint32_t number, std::uint64_t depth);

// ---- Built-in palette

struct ModelColor {
    float alpha = 1;
    std::uint8_t red = 0, green = 0, blue = 0;
    bool operator==(const ModelColor&) const = default;
};

std::optional<ModelColor> text_colour(std::string_view name);
std::optional<ModelColor> background_colour(std::string_view name);
std::optional<ModelColor> fill_colour(std::string_view name);
std::optional<ModelColor> border_colour(std::string_view name);
std::optional<ModelColor> highlight_colour(std::string_view name);
std::optional<ModelColor> accent_colour(std::string_view name);
std::optional<ModelColor> swatch_colour(std::string_view name);
std::string_view base_colour_name(std::string_view name);

}  // namespace velto::model
