/*
 * Times reading and writing a document's XML: parsing it into the model, writing the model out,
 * and parsing it only as far as an XML tree. All three work on one generated document, built on
 * first use and kept for the rest of the run. The XML text is written from that same document, so
 * the parsers read exactly what the writer produces. Each benchmark fetches its input before its
 * timed loop, which keeps generation out of the figures.
 */
#include <benchmark/benchmark.h>

#include "core/docxml/docxml.hpp"

using namespace velto;
using model::Block;
using model::BlockKind;

namespace {

Block styled_paragraph(int i) {
    Block b = Block::paragraph("");
    model::TextStyle plain, bold, link;
    bold.bold = true;
    // The & here, and the <, > and & in the bold run, must be escaped in XML, so both directions
    // do escaping work.
    link.link = "https://example.com/page?id=" + std::to_string(i) + "&x=1";
    link.italic = true;
    b.text.push_styled("Paragraph " + std::to_string(i) + " with some ordinary text, ", plain);
    b.text.push_styled("a bold part <with> escapes & more", bold);
    b.text.push_styled(" and ", plain);
    b.text.push_styled("a link", link);
    b.text.push_styled(" \xE4\xB8\xAD\xE6\x96\x87\xE6\x96\x87\xE5\xAD\x97 then a line\nbreak.", plain);
    if (i % 5 == 0) {
        model::TextStyle obj;
        // A formula sits in the text as one OBJECT_CHAR, with its XML carried by that character's
        // style.
        obj.object = docxml::inline_object_xml(model::InlineFormula{"\\sum_{k=1}^{n} k^2"});
        b.text.push_styled(model::OBJECT_CHAR, obj);
    }
    return b;
}

// About 1 MB of XML: paragraphs with marks, lists, headings, code and tables.
model::Document generated_document() {
    model::Document doc;
    doc.title = model::RichText::plain("Benchmark document");
    // No end condition: the size check at the bottom is the only way out. At i = 0 every modulo
    // test except that one matches, so even the first round adds each kind of block.
    for (int i = 0;; ++i) {
        if (i % 50 == 0) {
            Block h = Block::of_kind(BlockKind::Heading{2, true});
            h.text = model::RichText::plain("Section " + std::to_string(i));
            doc.blocks.push_back(std::move(h));
        }
        doc.blocks.push_back(styled_paragraph(i));
        if (i % 7 == 0) {
            for (int k = 0; k < 3; ++k) {
                Block item = Block::of_kind(BlockKind::Bulleted{});
                item.text = model::RichText::plain("List item " + std::to_string(k));
                if (k == 1) item.children.push_back(Block::paragraph("nested child"));
                doc.blocks.push_back(std::move(item));
            }
        }
        if (i % 11 == 0) {
            Block code = Block::of_kind(BlockKind::Code{false, "Python", std::nullopt});
            code.text = model::RichText::plain("def f(x):\n    return x < 2 and x > 0\n");
            doc.blocks.push_back(std::move(code));
        }
        if (i % 23 == 0) {
            model::Table t;
            t.widths = {120.0f, 80.5f, 100.0f};
            for (int r = 0; r < 3; ++r) {
                std::vector<model::TableCell> row;
                for (int c = 0; c < 3; ++c) {
                    model::TableCell cell;
                    cell.blocks.push_back(Block::paragraph("cell " + std::to_string(r) + "," + std::to_string(c)));
                    row.push_back(std::move(cell));
                }
                t.rows.push_back(std::move(row));
            }
            t.header_rows = 1;
            doc.blocks.push_back(Block::of_kind(std::move(t)));
        }
        // Measuring the size means writing the whole document, so it is tried only at i = 499, 999
        // and so on. The result can therefore pass 1,000,000 bytes by up to 500 rounds of blocks.
        if (i % 500 == 499 && docxml::write_document(doc).size() >= 1'000'000) break;
    }
    return doc;
}

const model::Document& document() {
    static const model::Document doc = generated_document();
    return doc;
}

const std::string& text() {
    static const std::string t = docxml::write_document(document());
    return t;
}

void BM_ParseDocument(benchmark::State& state) {
    const std::string& xml = text();
    for (auto _ : state) {
        auto doc = docxml::parse_document(xml);
        benchmark::DoNotOptimize(doc);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(xml.size()));
    state.counters["bytes"] = static_cast<double>(xml.size());
}
BENCHMARK(BM_ParseDocument)->Unit(benchmark::kMillisecond);

void BM_WriteDocument(benchmark::State& state) {
    const auto& doc = document();
    std::size_t size = 0;
    for (auto _ : state) {
        // The size is kept outside the loop because the string is gone by the time the throughput
        // is set.
        std::string out = docxml::write_document(doc);
        size = out.size();
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(size));
}
BENCHMARK(BM_WriteDocument)->Unit(benchmark::kMillisecond);

void BM_ParseXmlTree(benchmark::State& state) {
    const std::string& xml = text();
    for (auto _ : state) {
        auto tree = docxml::parse_xml_tree(xml);
        benchmark::DoNotOptimize(tree);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(xml.size()));
}
BENCHMARK(BM_ParseXmlTree)->Unit(benchmark::kMillisecond);

}  // namespace
