/*
 * Tests ItemList, which builds one child component per item inside a GTK container and hands out
 * EntryIndex handles that follow their item through inserts, moves, swaps and removals. Row, Chip
 * and Tally are minimal item components. texts() reads the list's own order and shown() reads the
 * container's widget order, so each check compares the model with the view. The tests also cover
 * routing an item's output to a parent component through a mapping function, the fatal send to a
 * removed item, and the single main-loop source that the items of one list share.
 */
#include "platform/component/item_list.h"
#include "tests/support/gtk_init.h"
#include "tests/support/main_loop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace platform::component {
namespace {

using zyr_test::run_until;

// A row that shows its text and asks its parent to remove it.
struct Row {
    using Init = std::string;
    struct AskRemoval {};
    using Input = std::variant<AskRemoval>;
    struct RemoveMe {
        EntryIndex index;
    };
    using Output = RemoveMe;

    // Row declares no init_root, so the root the list hands in is cast to a GtkListBoxRow and the
    // label becomes its child; this is why shown() looks one level down for rows.
    Row(std::string text, const EntryIndex& index, GtkWidget* root, const ComponentSender<Row>&)
        : text(std::move(text)), index(index) {
        gtk_list_box_row_set_child(GTK_LIST_BOX_ROW(root), gtk_label_new(this->text.c_str()));
    }
    // Sends back the handle stored at construction, so the parent learns which item asked even
    // after the list has moved it.
    void update(Input, const ComponentSender<Row>& sender) { sender.output(RemoveMe{index}); }

    std::string text;
    // The first test shows that a handle taken earlier reports the item's current position: a goes
    // from 0 to 1 after push_front.
    EntryIndex index;
};

// A row in a plain box, with a root of its own.
struct Chip {
    using Init = std::string;
    using Input = NoMessage;
    // The root is the label itself, so in a GtkBox the label is a direct child and shown() reads
    // it without descending.
    static GtkWidget* init_root() { return gtk_label_new(""); }
    Chip(std::string text, const EntryIndex&, GtkWidget* root, const ComponentSender<Chip>&) : text(std::move(text)) {
        gtk_label_set_text(GTK_LABEL(root), this->text.c_str());
    }
    void update(NoMessage, const ComponentSender<Chip>&) {}
    std::string text;
};

struct ParentMsg {
    EntryIndex remove;
};

class ItemListTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { zyr_test::init_gtk(); }
    // ref_sink takes ownership of the floating list box, so each test owns its container for the
    // fixture's lifetime.
    Ref<GtkWidget> list_box = Ref<GtkWidget>::ref_sink(gtk_list_box_new());
};

// The texts in list order, and the labels in the order the container shows them.
template <class Item>
std::vector<std::string> texts(const ItemList<Item>& list) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < list.size(); ++i) out.push_back(list[i].text);
    return out;
}
std::vector<std::string> shown(GtkWidget* container) {
    std::vector<std::string> out;
    for (GtkWidget* child = gtk_widget_get_first_child(container); child; child = gtk_widget_get_next_sibling(child)) {
        // A Chip in a box is the label itself; anything else is a row wrapping the label.
        GtkWidget* label = GTK_IS_LABEL(child) ? child : gtk_widget_get_first_child(child);
        out.push_back(gtk_label_get_text(GTK_LABEL(label)));
    }
    return out;
}

TEST_F(ItemListTest, HandlesFollowTheirItemsThroughInsertsMovesAndRemovals) {
    ItemList<Row> rows(list_box.get());
    EntryIndex a = rows.push_back("a");
    EntryIndex b = rows.push_back("b");
    EntryIndex c = rows.push_back("c");
    // push_front shifts every existing item by one, so a moves from position 0 to position 1.
    EntryIndex z = rows.push_front("z");
    EXPECT_EQ(texts(rows), (std::vector<std::string>{"z", "a", "b", "c"}));
    EXPECT_EQ(a.current_index(), 1u);

    struct Step {
        const char* what;
        std::function<void()> apply;
        std::vector<std::string> expected;
    };
    // Each step runs on the state the previous one left, and after all of them the list is c, m,
    // b, a, which the checks after the loop rely on.
    std::vector<Step> steps = {
        {"move first to last", [&] { rows.move_to(0, 3); }, {"a", "b", "c", "z"}},
        {"move last to second", [&] { rows.move_to(3, 1); }, {"a", "z", "b", "c"}},
        {"swap ends", [&] { rows.swap(0, 3); }, {"c", "z", "b", "a"}},
        {"remove by handle", [&] { rows.remove(*rows.position(z)); }, {"c", "b", "a"}},
        {"insert in the middle", [&] { rows.insert(1, "m"); }, {"c", "m", "b", "a"}},
        {"out of range is ignored",
         [&] {
             // Index 9 is past the four items, and both calls leave the list unchanged rather than
             // failing.
             rows.move_to(0, 9);
             rows.remove(9);
         },
         {"c", "m", "b", "a"}},
    };
    for (const auto& step : steps) {
        step.apply();
        EXPECT_EQ(texts(rows), step.expected) << step.what;
        EXPECT_EQ(shown(list_box.get()), step.expected) << step.what;
        // After every step, each handle's position and each row's place in the GtkListBox must
        // equal its index, so the model, the handles and the widgets cannot drift apart.
        for (std::size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows.index(i).current_index(), i) << step.what;
            EXPECT_EQ(gtk_list_box_row_get_index(GTK_LIST_BOX_ROW(rows.widget(i))), static_cast<int>(i)) << step.what;
        }
    }
    EXPECT_EQ(rows.find(a)->text, "a");
    EXPECT_EQ(rows.find(b)->text, "b");
    // c reached the front in the swap and stayed there through the later steps.
    EXPECT_EQ(*rows.position(c), 0u);
    EXPECT_TRUE(z.is_removed());
    EXPECT_EQ(rows.find(z), nullptr);
    // z was removed in the fourth step; its handle outlives the item, reports the removal and
    // finds nothing.
    EXPECT_EQ(z.debug_string(), "EntryIndex(removed)");
    // a ended last of four, at position 3.
    EXPECT_EQ(a.debug_string(), "EntryIndex(3)");
}

TEST_F(ItemListTest, ItemsSendOutputsToTheParentWithTheirHandle) {
    std::vector<EntryIndex> asked;
    struct Parent {
        using Init = std::vector<EntryIndex>*;
        using Input = ParentMsg;
        static GtkWidget* init_root() { return gtk_box_new(GTK_ORIENTATION_VERTICAL, 0); }
        Parent(Init asked, GtkWidget*, const ComponentSender<Parent>&) : asked(asked) {}
        void update(ParentMsg msg, const ComponentSender<Parent>&) { asked->push_back(msg.remove); }
        std::vector<EntryIndex>* asked;
    };
    auto parent = Builder<Parent>().launch(&asked).detach();
    // The mapping turns each RemoveMe output into a ParentMsg for the parent's sender.
    ItemList<Row> rows(list_box.get(), parent.sender(), [](Row::RemoveMe o) { return ParentMsg{o.index}; });
    rows.push_back("a");
    EntryIndex b = rows.push_back("b");
    // Moves b to the front, so the handle the row sends must carry its new place, not position 1
    // from creation.
    rows.move_to(1, 0);
    rows.send(*rows.position(b), Row::AskRemoval{});
    // Outputs reach the parent through the main loop, so run_until iterates the loop until the
    // message has arrived.
    ASSERT_TRUE(run_until([&] { return asked.size() == 1; }));
    EXPECT_EQ(asked[0], b);
    // The parent's stored handle turns back into a current position; removing it leaves only a.
    rows.remove(*rows.position(asked[0]));
    EXPECT_EQ(texts(rows), (std::vector<std::string>{"a"}));
}

TEST_F(ItemListTest, ItemsWithTheirOwnRootsKeepTheirPlaceInABoxAndInAListBox) {
    // The same Chip list runs against both kinds of container, so placement must work for plain
    // box children and for list-box rows alike.
    for (GtkWidget* container : {gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0), gtk_list_box_new()}) {
        // Takes the floating reference so each container is freed at the end of its iteration.
        auto owned = Ref<GtkWidget>::ref_sink(container);
        ItemList<Chip> chips(container);
        for (const char* text : {"1", "2", "3"}) chips.push_back(text);
        // 1 2 3 becomes 3 1 2, and removing position 1 then leaves 3 2.
        chips.move_to(2, 0);
        chips.remove(1);
        EXPECT_EQ(shown(container), (std::vector<std::string>{"3", "2"})) << G_OBJECT_TYPE_NAME(container);
        chips.clear();
        // clear() must take every child widget out of the container, not only drop the items.
        EXPECT_EQ(gtk_widget_get_first_child(container), nullptr) << G_OBJECT_TYPE_NAME(container);
    }
}

TEST_F(ItemListTest, SendingToARemovedItemsSenderIsFatal) {
    // The threadsafe style re-executes the test binary for the death check instead of forking the
    // current process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ItemList<Row> rows(list_box.get());
    rows.push_back("a");
    // The sender is taken while the item exists and is kept after the item is removed.
    Sender<Row::Input> sender = rows.sender(0);
    rows.remove(0);
    EXPECT_DEATH(sender.send(Row::AskRemoval{}), "The runtime of the component was shutdown");
}

// An item that notes each number it is sent, with its own name.
struct Tally {
    using Init = std::string;
    using Input = int;
    using Seen = std::vector<std::pair<std::string, int>>;
    Tally(std::string name, const EntryIndex&, GtkWidget*, const ComponentSender<Tally>&) : name(std::move(name)) {}
    void update(int n, const ComponentSender<Tally>&) { seen->emplace_back(name, n); }
    std::string name;
    // A single log shared by every Tally; a test must point it at its own vector before any item
    // handles a message, and reset it afterwards.
    inline static Seen* seen = nullptr;
};

// The id the default main context gives the next source attached to it.
guint next_source_id() {
    // The idle source is attached and removed at once, only to learn which id the context hands
    // out; the next source is expected to get the following id.
    const guint id = g_idle_add([](gpointer) -> gboolean { return G_SOURCE_REMOVE; }, nullptr);
    g_source_remove(id);
    return id + 1;
}

// The names of the component sources that `f` attached to the default main
// context and left there. Others are not counted: GIO's threads may attach one
// of theirs meanwhile (a task completing in idle).
template <class F>
std::vector<std::string> sources_attached_by(F&& f) {
    const guint first = next_source_id();
    f();
    // The second probe uses up an id of its own, hence the -1. For example, the first probe takes
    // 10, so first is 11; f attaches 11 and 12; the second probe takes 13, so end is 13, and ids
    // 11 and 12 are checked.
    const guint end = next_source_id() - 1;
    std::vector<std::string> names;
    for (guint id = first; id < end; ++id) {
        if (GSource* source = g_main_context_find_source_by_id(nullptr, id)) {
            const std::string name = g_source_get_name(source) ? g_source_get_name(source) : "";
            // Only names with the component prefix count, so a source from another thread that
            // landed in the range is ignored.
            if (name.starts_with("component")) names.push_back(name);
        }
    }
    return names;
}

// The items share one main-loop source: the list attaches one, its items none;
// each message still reaches its own item, each item's messages keep their
// order whichever thread sent them, and an item removed with messages still
// queued handles none of them.
TEST_F(ItemListTest, ItemsSharingOneSourceKeepTheirOwnOrder) {
    Tally::Seen seen;
    Tally::seen = &seen;
    std::optional<ItemList<Tally>> list;
    // Constructing the list attaches exactly one source, the group mailbox.
    EXPECT_EQ(sources_attached_by([&] { list.emplace(list_box.get()); }),
              std::vector<std::string>{"component mailbox group"});
    ItemList<Tally>& items = *list;
    EXPECT_EQ(sources_attached_by([&] {
                  for (const char* name : {"a", "b", "c"}) items.push_back(name);
              }),
              std::vector<std::string>{});
    const Sender<int> a = items.sender(0), b = items.sender(1), c = items.sender(2);
    // b is fed from another thread while a and c are fed from this one, so per-item order is
    // checked across threads.
    std::thread other([&] {
        for (int n = 0; n < 100; ++n) b.send(n);
    });
    for (int n = 0; n < 100; ++n) {
        a.send(n);
        c.send(n);
    }
    other.join();
    // The main loop has not run since the sends, so all hundred of c's messages are still queued
    // when c is removed.
    items.remove(2);
    // The 200 are a's hundred and b's hundred; none of c's may count.
    ASSERT_TRUE(run_until([&] { return seen.size() == 200; }));
    // Whatever is still queued is handled now: nothing of the removed item's.
    while (g_main_context_iteration(nullptr, FALSE)) {}
    std::map<std::string, std::vector<int>> by_item;
    for (const auto& [name, n] : seen) by_item[name].push_back(n);
    std::vector<int> all(100);
    for (int n = 0; n < 100; ++n) all[n] = n;
    EXPECT_EQ(by_item["a"], all);
    EXPECT_EQ(by_item["b"], all);
    EXPECT_EQ(by_item.count("c"), 0u);
    // The sender of a removed item refuses the message instead of queueing it.
    EXPECT_FALSE(c.try_send(1));
    // Cleared so that no later item writes into this test's vector after it is gone.
    Tally::seen = nullptr;
}

}  // namespace
}  // namespace platform::component
