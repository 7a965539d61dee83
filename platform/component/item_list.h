// Lists of item components shown in a container widget, with stable handles.
//
// An ItemList<Item> keeps an ordered list of running item components and
// places their root widgets, in the same order, into a container (GtkListBox,
// GtkFlowBox, GtkBox or any widget that takes children in order). Each item is
// a component like any other (its own mailbox, view() after each message,
// commands), built with its EntryIndex. The items' mailboxes share one
// main-loop source (mailbox.h), so a list of thousands of items costs the main
// loop no more per iteration than one item does:
//
//   struct Row {
//       using Init = std::string;
//       struct Remove {};
//       using Input = std::variant<Remove>;
//       struct RemoveMe { EntryIndex index; };
//       using Output = RemoveMe;
//       // No init_root: a GtkListBox container supplies a GtkListBoxRow.
//       Row(std::string text, const EntryIndex& index, GtkWidget* root, const ComponentSender<Row>& sender)
//           : index(index) {
//           gtk_list_box_row_set_child(GTK_LIST_BOX_ROW(root), gtk_label_new(text.c_str()));
//       }
//       void update(Input, const ComponentSender<Row>& sender) { sender.output(RemoveMe{index}); }
//       EntryIndex index;
//   };
//
//   ItemList<Row> rows(GTK_WIDGET(list_box), sender.input_sender(),
//                      [](Row::RemoveMe o) { return ParentMsg{RemoveRow{o.index}}; });
//   EntryIndex first = rows.push_back("a");
//   rows.push_back("b");
//   rows.move_to(0, 1);                 // first.current_index() == 1 now
//   rows.remove(*rows.position(first));
//
// An EntryIndex follows its item through inserts, moves and removals of other
// items; once its own item is removed it reports no position. All of this is
// main-thread only, except EntryIndex::current_index(), which any thread may read.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/component/component.h"

namespace platform::component {

class EntryIndex {
public:
    static constexpr std::size_t removed = static_cast<std::size_t>(-1);

    EntryIndex() : position_(std::make_shared<std::atomic<std::size_t>>(removed)) {}

    // The item's current place in its list, or `removed`.
    std::size_t current_index() const { return position_->load(std::memory_order_acquire); }
    bool is_removed() const { return current_index() == removed; }
    // "EntryIndex(3)", or "EntryIndex(removed)".
    std::string debug_string() const;

    // Two handles are equal when they name the same item.
    friend bool operator==(const EntryIndex& a, const EntryIndex& b) { return a.position_ == b.position_; }

private:
    template <class Item>
    friend class ItemList;
    void set(std::size_t position) const { position_->store(position, std::memory_order_release); }
    std::shared_ptr<std::atomic<std::size_t>> position_;
};

namespace detail {

// The default root of an item: a row for list and flow boxes, otherwise a box.
GtkWidget* default_item_root(GtkWidget* container);
// Places `root` at `position` (after `previous`, the widget placed before it, or first).
// Returns the widget that now sits in the container (the row wrapping `root`, if one was made).
GtkWidget* container_insert(GtkWidget* container, GtkWidget* root, GtkWidget* previous, std::size_t position);
void container_remove(GtkWidget* container, GtkWidget* placed, GtkWidget* root);

}  // namespace detail

template <class Item>
class ItemList {
public:
    using Init = typename Item::Init;
    using Input = InputOf<Item>;
    using Output = OutputOf<Item>;

    // Items whose outputs nobody reads.
    explicit ItemList(GtkWidget* container)
        : container_(Ref<GtkWidget>::ref(container)), group_(std::make_shared<detail::MailboxGroup>()) {}

    // Every item's outputs become parent messages by `map`, like Connector::forward.
    template <class P, class F>
    ItemList(GtkWidget* container, Sender<P> parent, F map)
        : container_(Ref<GtkWidget>::ref(container)), group_(std::make_shared<detail::MailboxGroup>()) {
        connect_ = [parent = std::move(parent), map = std::move(map)](detail::Runtime<Item>& runtime) {
            runtime.forward_outputs(
                [parent, map](Output output) mutable { return parent.try_send(P(map(std::move(output)))); });
        };
    }

    ItemList(const ItemList&) = delete;
    ItemList& operator=(const ItemList&) = delete;
    ~ItemList() { clear(); }

    EntryIndex push_back(Init init) { return insert(entries_.size(), std::move(init)); }
    EntryIndex push_front(Init init) { return insert(0, std::move(init)); }

    // Builds a new item at `position` (clamped to the end).
    EntryIndex insert(std::size_t position, Init init) {
        position = std::min(position, entries_.size());
        EntryIndex index;
        index.set(position);
        GtkWidget* root_widget;
        if constexpr (requires { Item::init_root(); })
            root_widget = GTK_WIDGET(Item::init_root());
        else
            root_widget = detail::default_item_root(container_.get());
        auto runtime = std::make_unique<detail::Runtime<Item>>(detail::adopt_root(root_widget), group_);
        runtime->start([&](RootOf<Item>* root, const ComponentSender<Item>& sender) {
            return std::make_unique<Item>(std::move(init), index, root, sender);
        });
        if (connect_)
            connect_(*runtime);
        else
            runtime->drop_outputs();
        Entry entry{index, nullptr, Controller<Item>(std::move(runtime))};
        entries_.insert(entries_.begin() + position, std::move(entry));
        place(position);
        renumber(position);
        return index;
    }

    // Removes and shuts down the item at `position`; nothing when out of range.
    void remove(std::size_t position) {
        if (position >= entries_.size()) return;
        Entry entry = std::move(entries_[position]);
        entries_.erase(entries_.begin() + position);
        detail::container_remove(container_.get(), entry.placed.get(), GTK_WIDGET(entry.controller.widget()));
        entry.index.set(EntryIndex::removed);
        renumber(position);
        entry.controller.reset();
    }

    // Moves the item at `from` so that it ends at `to`; nothing when either is out of range.
    void move_to(std::size_t from, std::size_t to) {
        if (from >= entries_.size() || to >= entries_.size() || from == to) return;
        Entry entry = std::move(entries_[from]);
        entries_.erase(entries_.begin() + from);
        detail::container_remove(container_.get(), entry.placed.get(), GTK_WIDGET(entry.controller.widget()));
        entries_.insert(entries_.begin() + to, std::move(entry));
        place(to);
        renumber(std::min(from, to));
    }

    void swap(std::size_t a, std::size_t b) {
        if (a >= entries_.size() || b >= entries_.size() || a == b) return;
        if (a > b) std::swap(a, b);
        move_to(b, a);
        move_to(a + 1, b);
    }

    // Removes every item, the last one first.
    void clear() {
        while (!entries_.empty()) remove(entries_.size() - 1);
    }

    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }

    const Item& get(std::size_t position) const { return entries_.at(position).controller.model(); }
    const Item& operator[](std::size_t position) const { return get(position); }
    const EntryIndex& index(std::size_t position) const { return entries_.at(position).index; }
    // The widget that sits in the container for this item (its GtkListBoxRow in a list box).
    GtkWidget* widget(std::size_t position) const { return entries_.at(position).placed.get(); }
    const Sender<Input>& sender(std::size_t position) const { return entries_.at(position).controller.sender(); }
    // Queues an input into the item at `position`; fatal when out of range.
    void send(std::size_t position, Input message) const {
        if (position >= entries_.size()) detail::runtime_gone();
        if (!sender(position).try_send(std::move(message))) detail::runtime_gone();
    }
    // Queues a copy of `message` into every item.
    void broadcast(const Input& message) const {
        for (const Entry& entry : entries_) entry.controller.sender().send(message);
    }

    // The current position of an item of this list; none when it was removed.
    std::optional<std::size_t> position(const EntryIndex& index) const {
        const std::size_t p = index.current_index();
        if (p < entries_.size() && entries_[p].index == index) return p;
        return std::nullopt;
    }
    const Item* find(const EntryIndex& index) const {
        auto p = position(index);
        return p ? &get(*p) : nullptr;
    }

    GtkWidget* container() const { return container_.get(); }

private:
    struct Entry {
        EntryIndex index;
        Ref<GtkWidget> placed;
        Controller<Item> controller;
    };

    void place(std::size_t position) {
        Entry& entry = entries_[position];
        GtkWidget* previous = position == 0 ? nullptr : entries_[position - 1].placed.get();
        GtkWidget* root = GTK_WIDGET(entry.controller.widget());
        entry.placed = Ref<GtkWidget>::ref(detail::container_insert(container_.get(), root, previous, position));
    }

    void renumber(std::size_t from) {
        for (std::size_t i = from; i < entries_.size(); ++i) entries_[i].index.set(i);
    }

    Ref<GtkWidget> container_;
    // All items take their turns on one main-loop source.
    std::shared_ptr<detail::MailboxGroup> group_;
    std::function<void(detail::Runtime<Item>&)> connect_;
    std::vector<Entry> entries_;
};

}  // namespace platform::component
