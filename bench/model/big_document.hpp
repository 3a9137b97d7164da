/*
 * Builds the sample note the benchmarks share, the same text on each call. One running count
 * chooses the kind of the next block and numbers its text, and it includes nested children, so the
 * top-level list is shorter than the count asked for.
 */
#pragma once

#include <fmt/format.h>

#include "core/model/model.hpp"

namespace velto::bench {

using namespace velto::model;

// A document of `count` blocks shaped like a long note: paragraphs with a
// bold word, headings, nested list items and a table now and then.
inline Document big_document(std::size_t count) {
    Document doc = Document::create();
    doc.title = RichText::plain("一份很长的笔记");
    // Drops whatever blocks a new document starts with, so only those counted below remain.
    doc.blocks.clear();
    TextStyle bold;
    bold.bold = true;
    std::size_t made = 0;
    while (made < count) {
        std::size_t i = made;
        // Tested first, so 100, a multiple of both 50 and 20, becomes a heading. Levels run from 1
        // to 3: block 50 gets 1 + 2 = 3.
        if (i % 50 == 0) {
            Block heading = Block::of_kind(BlockKind::Heading{static_cast<std::uint8_t>(1 + i % 3), true});
            heading.text = RichText::plain(fmt::format("第 {} 节 Section heading", i / 50));
            doc.blocks.push_back(std::move(heading));
            ++made;
        } else if (i % 20 == 0) {
            Block item = Block::of_kind(BlockKind::Bulleted{});
            item.text = RichText::plain("A list item with a nested child below it");
            Block child = Block::of_kind(BlockKind::Bulleted{});
            child.text = RichText::plain("The nested child item of the list");
            item.children.push_back(std::move(child));
            doc.blocks.push_back(std::move(item));
            // Item and child both count, so the total can pass the target by one: a count of 21
            // yields 22.
            made += 2;
        } else {
            Block para = Block::paragraph("");
            para.text.push_styled(fmt::format("Paragraph {} of the note, with some ordinary text ", i), {});
            para.text.push_styled("and a bold part", bold);
            para.text.push_styled(" 然后是一些中文文字。", {});
            doc.blocks.push_back(std::move(para));
            ++made;
        }
    }
    return doc;
}

}  // namespace velto::bench
