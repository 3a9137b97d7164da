/*
 * Tests the lookup that turns Chinese interface texts into English: the shape of the table, fixed
 * renderings, quote style, inputs at the edges and the process-wide language flag. A text goes to
 * tr, which gives the English for an exact key and otherwise hands back the view it got. Tests
 * that call tr pass the language as an argument and so don't depend on the flag, except the last,
 * which reads the flag, changes it and puts it back to English. The counts are tied to the table,
 * so adding or removing a pair means changing several of them.
 */
#include "core/i18n/i18n.hpp"

#include <map>
#include <set>

#include <gtest/gtest.h>

using namespace velto;

namespace {

// The renderings that the product texts fix; the rest of the table is ours.
const std::pair<std::string_view, std::string_view> GIVEN[] = {
    {"行", "rows"},
    {"列", "columns"},
    {"秒", "s"},
    {"分", "min"},
    {"时", "h"},
    {"天", "d"},
    {"刚刚", "just now"},
    {"几秒前", "a few seconds ago"},
    {"今天", "Today"},
    {"昨天", "Yesterday"},
    {"前天", "Two days ago"},
    {"明天", "Tomorrow"},
    {"添加到“置顶”", "Pin"},
    {"已从“置顶”移除", "Unpinned"},
    {"已添加到“收藏”", "Added to favorites"},
    {"已从“收藏”中移除", "Removed from favorites"},
    {"批量操作", "Select documents"},
    {"退出批量操作", "Exit selection mode"},
    {"小应用", "Widgets"},
    {"高亮块", "Callout"},
    {"执行操作", "Action"},
    {"团队协作", "Collaboration"},
    {"更多类型", "More blocks"},
    {"本地上传", "Upload"},
    {"官方图库", "Gallery"},
    {"可编辑文档", "Edit this document"},
    {"仅查看或评论文档", "View this document"},
    {"阅读模式切回编辑", "Switch from reading to editing"},
    {"已切换为编辑模式", "Switched to editing mode"},
    {"已切换为阅读模式", "Switched to reading mode"},
    {"总字数", "Words"},
    {"总字符数", "Characters"},
    {"存储管理", "Storage"},
    {"信息与数据", "Information and data"},
    {"内容范围", "Content"},
    {"所有内容", "All content"},
    {"页宽设置", "Page width"},
    {"新编号为", "Start at"},
    {"本文引用", "Links from this document"},
    {"反向引用", "Backlinks"},
    {"加载失败，", "Could not load. "},
    {"搜索(⌘ + J)", "Search (⌘ + J)"},
    {"搜索文档...", "Search documents..."},
    {"搜索文档…", "Search documents…"},
    {"标题（升序）", "Title (A–Z)"},
    {"创建时间（最新优先）", "Created (newest first)"},
    {"从 我的文档 移动到", "Move from My documents to"},
    {"当天 (09:00)", "Same day (09:00)"},
    {"提前 1 周 (09:00)", "1 week before (09:00)"},
    {"事件发生时", "At time of event"},
    {"即将彻底删除", "Deleting soon"},
    {"关注文档更新", "Follow document updates"},
    {"复制原始网页链接", "Copy original link"},
    {"无法选中，选择的页面数已到达上限", "Selection limit reached"},
    {"设置的倒计时时间必须晚于当前 GMT+8 的时间", "Choose a time later than the current time in GMT+8."},
    {"推荐使用尺寸为 2,000 × 400 的图片，显示效果最佳", "For best results, use a 2,000 × 400 image."},
    {"按钮文字不能超过 200 个字", "Button text must be 200 characters or fewer"},
    {"上传图片大小不能超过 20 MB", "Images must be 20 MB or smaller"},
    {"图片格式仅支持 jpeg、jpg、png、gif、webp、bmp", "Supported image formats: JPEG, JPG, PNG, GIF, WebP and BMP"},
    {"删除的内容将进入回收站，30 天后自动彻底删除",
     "Deleted items will be moved to Trash and permanently deleted after 30 days."},
    {"# 空格", "# Space"},
    {"- 空格 或 * 空格", "- Space or * Space"},
    {"``` 空格 或 ``` 代码语言 空格", "``` Space or ``` language Space"},
    {"$$文字$$", "$$text$$"},
    {"`代码`", "`code`"},
    {"--- 或 ***", "--- or ***"},
    {"按 ESC 完成输入", "Press Esc to finish"},
    {"velto.md · 快速笔记", "velto.md · Quick note"},
    {"这个文档库由更新版本的 velto.md 创建，部分内容可能无法正确显示，请升级后再编辑",
     "These documents were created by a newer version of velto.md. Update the app before editing them."},
    {"文档已被另一个实例修改，未覆盖磁盘内容。请先将当前内容导出，再重新打开文档",
     "Another instance modified this document. The file was not overwritten. Export your changes, then reopen the document."},
    {"Markdown 是一种快速输入带格式文本的方式，让你书写文档时行云流水，一气呵成，例如输入#空格，即可输入一级标题。",
     "Markdown lets you format text as you type. For example, type # followed by Space to create a heading."},
    {"选择显示后，协作者可再次查看本文的引用列表。", "The document’s reference list will be visible again."},
    {"选择隐藏后，协作者将无法查看本文的引用列表。如需重新显示，可点击文档右上角的更多按钮“...”，打开“显示引用列表”开关。",
     "The reference list will be hidden. To show it again, open the document’s More menu and turn on Show references."},
    {"粗体", "Bold"},
    {"加粗", "Bold"},
    {"重试", "Retry"},
    {"点击重试", "Retry"},
    {"文本", "Text"},
    {"正文", "Text"},
    {"置顶", "Pinned"},
    {"已添加到“置顶”", "Pinned"},
    {"快捷键", "Keyboard shortcuts"},
    {"键盘快捷键", "Keyboard shortcuts"},
    {"分隔线", "Divider"},
    {"分割线", "Divider"},
    {"空白文档", "Untitled"},
    {"未命名文档", "Untitled"},
    {"输入文本", "Enter text"},
    {"请输入文字", "Enter text"},
    {"字体颜色", "Text color"},
    {"文字颜色", "Text color"},
    {"最近修改", "Last modified"},
    {"最近修改时间", "Last modified"},
    {"取消置顶", "Unpin"},
    {"从“置顶”移除", "Unpin"},
    {"任务列表", "To-do list"},
    {"待办事项", "To-do list"},
    {"彻底删除", "Delete permanently"},
    {"永久删除", "Delete permanently"},
    {"~文本~ 空格", "~text~ Space"},
    {"~文字~ 空格", "~text~ Space"},
    {"*文本* 空格", "*text* Space"},
    {"*文字* 空格", "*text* Space"},
    {"~~文本~~ 空格", "~~text~~ Space"},
    {"~~文字~~ 空格", "~~text~~ Space"},
    {"**文本** 空格", "**text** Space"},
    {"**文字** 空格", "**text** Space"},
    {"没有匹配结果，换个关键词试试吧", "No results. Try another search term."},
    {"没有找到匹配的结果，尝试其他关键词进行搜索", "No results. Try another search term."},
    {"一级标题", "Heading 1"},
    {"二级标题", "Heading 2"},
    {"三级标题", "Heading 3"},
    {"四级标题", "Heading 4"},
    {"五级标题", "Heading 5"},
    {"六级标题", "Heading 6"},
    {"有序列表", "Numbered list"},
    {"无序列表", "Bulleted list"},
    {"引用", "Quote"},
    {"代码块", "Code block"},
    {"表格", "Table"},
    {"图片", "Image"},
    {"分栏", "Columns"},
    {"子页面列表", "Child pages"},
    {"倒计时", "Countdown"},
    {"日期提醒", "Date reminder"},
    {"按钮", "Button"},
    {"公式", "Equation"},
    {"视频或文件", "Video or file"},
    {"行内代码", "Inline code"},
    {"链接", "Link"},
    {"任务", "Task"},
    {"删除线", "Strikethrough"},
    {"下划线", "Underline"},
    {"斜体", "Italic"},
    {"基础", "Basic"},
    {"常用", "Common"},
    {"表情符号", "Emoji"},
    {"最近", "Recent"},
    {"符号", "Symbols"},
    {"物件", "Objects"},
    {"地点", "Places"},
    {"活动", "Activities"},
    {"食物", "Food"},
    {"动物", "Animals"},
    {"随机", "Random"},
    {"几何", "Geometry"},
    {"山峦", "Mountains"},
    {"极光", "Aurora"},
    {"渐变", "Gradients"},
    {"默认", "Default"},
    {"较宽", "Wide"},
    {"全宽", "Full width"},
    {"主页", "Home"},
    {"我的文档", "My documents"},
    {"所有文档", "All documents"},
    {"收藏", "Favorites"},
    {"回收站", "Trash"},
    {"访问", "Visited"},
    {"修改", "Modified"},
    {"创建", "Created"},
    {"按名称", "By name"},
    {"最近访问", "Recently visited"},
    {"最近浏览", "Recently viewed"},
    {"上次浏览", "Last viewed"},
    {"收藏时间", "Date favorited"},
    {"修改时间", "Date modified"},
    {"创建时间", "Date created"},
    {"最近访问时间", "Last visited"},
    {"预览视图", "Preview view"},
    {"卡片视图", "Card view"},
    {"文本视图", "Text view"},
    {"切换为列表视图", "Switch to list view"},
    {"切换为宫格视图", "Switch to grid view"},
    {"标题行", "Header row"},
    {"标题列", "Header column"},
    {"插入行", "Insert row"},
    {"插入列", "Insert column"},
    {"删除行", "Delete rows"},
    {"删除列", "Delete columns"},
    {"均分列宽", "Distribute columns evenly"},
    {"合并单元格", "Merge cells"},
    {"拆分单元格", "Split cells"},
    {"单元格背景颜色", "Cell background"},
    {"原始尺寸", "Actual size"},
    {"适应页面", "Fit to page"},
    {"保存裁剪", "Save crop"},
    {"重置图片", "Reset image"},
    {"调整图片位置", "Reposition image"},
    {"下一处", "Next match"},
    {"上一处", "Previous match"},
    {"替换为", "Replace with"},
    {"全部替换", "Replace all"},
    {"无匹配结果", "No matches"},
    {"提前 5 分钟", "5 minutes before"},
    {"提前 15 分钟", "15 minutes before"},
    {"提前 30 分钟", "30 minutes before"},
    {"提前 1 小时", "1 hour before"},
    {"提前 2 小时", "2 hours before"},
    {"提前 1 天", "1 day before"},
    {"提前 2 天", "2 days before"},
    {"提前 1 周", "1 week before"},
    {"当天 (18:00)", "Same day (18:00)"},
    {"剩余时间", "Time remaining"},
    {"倒计时设置", "Countdown settings"},
    {"输入倒计时时长", "Enter duration"},
    {"选择具体日期", "Choose date and time"},
    {"倒计时已结束", "Countdown finished"},
    {"概览", "Overview"},
    {"文档信息", "Document information"},
    {"文档统计", "Document statistics"},
    {"字数统计", "Word count"},
    {"转换为", "Turn into"},
    {"缩进和对齐", "Indent and align"},
    {"逐行扩选", "Extend selection by line"},
    {"逐字扩选", "Extend selection by character"},
    {"新增分栏", "Add column"},
    {"选择栏数", "Choose number of columns"},
    {"清除格式", "Clear formatting"},
    {"网页搜索", "Search the web"},
    {"文档库内搜索", "Search documents"},
    {"日", "Sun"},
    {"一", "Mon"},
    {"二", "Tue"},
    {"三", "Wed"},
    {"四", "Thu"},
    {"五", "Fri"},
    {"六", "Sat"},
    {"保存", "Save"},
    {"查找和替换", "Find and replace"},
};

// Renderings that other screens show inline for texts of the table.
const std::pair<std::string_view, std::string_view> SHOWN_INLINE[] = {
    {"下载", "Download"},
    {"全屏", "Full screen"},
    {"提醒", "Reminder"},
    {"旋转", "Rotate"},
    {"放大", "Zoom in"},
    {"缩小", "Zoom out"},
    {"裁剪", "Crop"},
    {"移除", "Remove"},
    {"显示", "Show"},
    {"隐藏", "Hide"},
    {"位置", "Location"},
    {"大小", "Size"},
    {"退出", "Exit"},
    {"标题", "Title"},
    {"代码", "Code"},
    {"颜色", "Color"},
    {"缩进", "Indent"},
    {"关闭", "Close"},
    {"导出", "Export"},
    {"剪切", "Cut"},
    {"复制", "Copy"},
    {"恢复", "Restore"},
    {"删除", "Delete"},
    {"确定", "OK"},
    {"取消", "Cancel"},
    {"返回", "Back"},
    {"更多", "More"},
    {"设置", "Settings"},
    {"> 空格", "> Space"},
    {"下一张", "Next image"},
    {"上一张", "Previous image"},
    {"下载为", "Download as"},
    {"[] 空格", "[] Space"},
    {"1. 空格", "1. Space"},
    {"## 空格", "## Space"},
    {"右对齐", "Align right"},
    {"左对齐", "Align left"},
    {"移动到", "Move to"},
    {"重命名", "Rename"},
    {"### 空格", "### Space"},
    {"#### 空格", "#### Space"},
    {"新建文档", "New document"},
    {"按钮颜色", "Button color"},
    {"按钮文字", "Button text"},
    {"底部对齐", "Align bottom"},
    {"垂直居中", "Align middle"},
    {"顶部对齐", "Align top"},
    {"填充颜色", "Fill color"},
    {"##### 空格", "##### Space"},
    {"设置时间", "Set time"},
    {"添加描述", "Add caption"},
    {"编辑描述", "Edit caption"},
    {"选择图片", "Choose image"},
    {"上传图片", "Upload image"},
    {"移除链接", "Remove link"},
    {"编辑链接", "Edit link"},
    {"放弃修改", "Discard changes"},
    {"不再提示", "Do not ask again"},
    {"恢复成功", "Restored successfully"},
    {"保存失败", "Save failed"},
    {"删除成功", "Deleted successfully"},
    {"移动成功", "Moved successfully"},
    {"点击折叠", "Click to collapse"},
    {"点击展开", "Click to expand"},
    {"无效公式", "Invalid equation"},
    {"减少缩进", "Decrease indent"},
    {"增加缩进", "Increase indent"},
    {"取消换行", "Unwrap lines"},
    {"自动换行", "Wrap lines"},
    {"移除封面", "Remove cover"},
    {"边框颜色", "Border color"},
    {"背景颜色", "Background color"},
    {"居中对齐", "Align center"},
    {"取消收藏", "Remove from favorites"},
    {"创建副本", "Duplicate"},
    {"文档不存在", "Document not found"},
    {"打开超链接", "Open link"},
    {"超链接地址", "Link URL"},
    {"文件不存在", "File not found"},
    {"确认恢复？", "Restore this document?"},
    {"已彻底删除", "Permanently deleted"},
    {"无搜索结果", "No results"},
    {"在下方添加", "Add below"},
    {"添加到收藏", "Add to favorites"},
    {"文件读取失败", "Could not read file"},
    {"选择按钮类型", "Choose button type"},
    {"按钮不能为空", "Button text is required"},
    {"文档保存失败", "Could not save document"},
    {"搜索目标位置", "Search destinations"},
    {"显示引用列表", "Show references"},
    {"无法播放该音频", "Cannot play this audio"},
    {"确认彻底删除？", "Delete permanently?"},
    {"回收站暂无内容", "Trash is empty"},
    {"文件格式不支持", "Unsupported file format"},
    {"在新窗口中打开", "Open in new window"},
    {"导出 Markdown 设置", "Export Markdown"},
    {"未能找到相关结果", "No results found"},
    {"该提醒已被删除。", "This reminder was deleted."},
    {"当前列表暂无内容", "Nothing here yet"},
    {"目录下暂无子页面", "No child pages yet"},
    {"链接已复制到剪贴板", "Link copied to clipboard"},
    {"复制失败，请重试", "Copy failed. Please try again."},
    {"是否显示引用列表？", "Show references?"},
    {"是否隐藏引用列表？", "Hide references?"},
    {"插入支持富文本的表格", "Insert a rich text table"},
    {"确认后将恢复至原位置", "The document will be restored to its original location."},
    {"当前位置暂不支持该功能", "This action is not available here."},
    {"图片过小，请放大后重试", "Image too small. Enlarge it and try again."},
    {"为当前窗口选择合适页宽", "Choose a page width for this window"},
    {"超链接不合法，请重新输入", "Invalid link. Please enter a valid URL."},
    {"仅文本（不含图片和附件）", "Text only (no images or attachments)"},
    {"导入失败，请检查文件格式", "Import failed. Check the file format."},
    {"当前为阅读模式，请切换为编辑模式后重试", "Switch to editing mode to make changes."},
    {"彻底删除后，该页面及其子页面将无法恢复",
     "This page and its child pages cannot be recovered after permanent deletion."},
    {"请先关闭正在编辑这些文档的其他窗口，再删除", "Close other windows editing these documents before deleting them."},
    {"恢复成功。部分文档由于原位置不存在，已恢复到“我的文档”",
     "Restored. Some documents were moved to My documents because their original location no longer exists."},
    {"粘贴的网页内容超过 8 MB，已按纯文本粘贴", "The pasted web content is over 8 MB and was pasted as plain text."},
    {"粘贴的文本超过 8 MB，已按纯文本粘贴", "The pasted text is over 8 MB and was pasted as plain text."},
    {"Markdown 文件超过 8 MB，未导入", "The Markdown file is over 8 MB and was not imported."},
    {"图片文件", "Image files"},
    {"所有文件", "All files"},
};

}  // namespace

TEST(Translation, TableShape) {
    auto all = i18n::pairs();
    // A new pair changes this total and one of the counts by length below; if its English text is
    // new too, the distinct count changes as well.
    EXPECT_EQ(all.size(), 464u);
    // Sets of views, not copies: they point at the table's own text, which has to stay in place
    // while the test runs.
    std::set<std::string_view> keys, english;
    // Number of keys by length in bytes, not characters: 行 counts as 3 and 保存 as 6.
    std::map<std::size_t, std::size_t> groups;
    for (const auto& p : all) {
        // insert reports false for a key seen before. Two entries with one key would leave it open
        // which English text wins.
        EXPECT_TRUE(keys.insert(p.zh).second) << p.zh;
        // An empty rendering would count as a hit and leave a blank in the interface.
        EXPECT_FALSE(p.en.empty()) << p.zh;
        english.insert(p.en);
        ++groups[p.zh.size()];
    }
    // 464 keys give 446 texts because keys may share one: 粗体 and 加粗 are both Bold. An English text
    // therefore can't be mapped back to a single key.
    EXPECT_EQ(english.size(), 446u);
    // Checked after the loop, on the finished sets, as a key may stand later in the table than the
    // English text it equals.
    for (auto en : english) EXPECT_FALSE(keys.contains(en)) << en << " is also a key";
    // Byte length to number of keys; the counts add up to 464. A new key of three Chinese
    // characters has 9 bytes and would raise 33 to 34. If the total still holds but two lengths
    // are off, a key was probably reworded.
    const std::map<std::size_t, std::size_t> expected = {
        {3, 13},  {6, 98}, {8, 3},  {9, 33},  {10, 2},  {11, 2},  {12, 131}, {14, 2}, {15, 44}, {16, 2}, {17, 5},
        {18, 27}, {19, 1}, {20, 4}, {21, 23}, {22, 1},  {24, 20}, {26, 1},   {27, 7}, {30, 7},  {31, 1}, {33, 7},
        {35, 1},  {36, 5}, {38, 2}, {45, 1},  {48, 1},  {50, 1},  {56, 1},   {57, 3}, {58, 1},  {63, 3}, {65, 1},
        {66, 1},  {71, 1}, {84, 2}, {108, 1}, {111, 1}, {112, 2}, {157, 1},  {177, 1}};
    EXPECT_EQ(groups, expected);
}

// Both lists are compared with the table through tr. A text that the table lacks comes back in
// Chinese, so it fails the comparison too.
TEST(Translation, GivenPairs) {
    for (auto [zh, en] : GIVEN) EXPECT_EQ(i18n::tr(zh, true), en) << zh;
    for (auto [zh, en] : SHOWN_INLINE) EXPECT_EQ(i18n::tr(zh, true), en) << zh;
}

// The interface font draws curly double quotes at full width, which opens
// wide gaps in an English line; our own English texts use straight ones.
TEST(Translation, OurEnglishTextsUseStraightDoubleQuotes) {
    // The English texts listed above are exempt from the quote rule. The exemption goes by the
    // English text, not the key, so another key with the same rendering is exempt with it.
    std::set<std::string_view> fixed;
    for (auto [zh, en] : GIVEN) fixed.insert(en);
    for (auto [zh, en] : SHOWN_INLINE) fixed.insert(en);
    for (const auto& p : i18n::pairs()) {
        if (fixed.contains(p.en)) continue;
        // Looks for the opening and closing double quotes only. The curly apostrophe in document’s
        // is U+2019 and stays allowed.
        EXPECT_EQ(p.en.find("\u201C"), std::string_view::npos) << p.en;
        EXPECT_EQ(p.en.find("\u201D"), std::string_view::npos) << p.en;
    }
    // The Chinese key keeps its curly quotes and only the English side is straight. Straight
    // quotes in the key given here would make the lookup miss.
    EXPECT_EQ(i18n::tr("输入“/”快速插入内容", true), "Type \"/\" to insert content");
}

// Runs over the whole table, so a new pair is covered without a new line here.
TEST(Translation, EveryKeyTranslatesAndComesBackInChinese) {
    for (const auto& p : i18n::pairs()) {
        // Ties the lookup to the listing: tr has to find each key that pairs() gives, with the
        // same English text.
        EXPECT_EQ(i18n::tr(p.zh, true), p.en);
        auto same = i18n::tr(p.zh, false);
        // With English off, tr returns the view it was given. Comparing the texts alone would also
        // accept a copy at another address, so pointer and length are compared instead.
        EXPECT_EQ(same.data(), p.zh.data());
        EXPECT_EQ(same.size(), p.zh.size());
        // Translating twice is harmless: no English text is a key.
        EXPECT_EQ(i18n::tr(p.en, true), p.en);
    }
}

// A key matches as a whole text, byte for byte: blanks aren't trimmed and a key at the start of a
// longer text doesn't count.
TEST(Translation, LookupEdges) {
    struct Case {
        std::string_view text;
        std::string_view english;
    };
    // The longest key of the table, the one entry of 177 bytes in the counts by length.
    const std::string key177 =
        "选择隐藏后，协作者将无法查看本文的引用列表。如需重新显示，可点击文档右上角的更多按钮“...”，打开“显示引用列表”开关。";
    // Guards the two edge cases built on this text: a literal of another length would no longer
    // test the upper end.
    ASSERT_EQ(key177.size(), 177u);
    // One byte longer than the longest key, so no key can match. It needs a named variable because
    // Case holds only views and would otherwise point at a destroyed string.
    const std::string text178 = key177 + " ";
    for (
        const Case& c : {
            // Lengths 0, 1 and 2 lie below the shortest key of 3 bytes. 保存 with a blank has 7
            // bytes, a length no key has. 保存： has 9 and 不在表里的文字 has 21, lengths that 33 and 23
            // keys share, so these misses are decided by content. The two forms of 搜索文档, with
            // three dots and with an ellipsis, are both 15 bytes long and must not be mixed up.
            Case{"", ""},
            Case{"a", "a"},
            Case{"ab", "ab"},
            Case{"保存", "Save"},
            Case{"保存 ", "保存 "},
            Case{"保存：", "保存："},
            Case{" 保存", " 保存"},
            Case{"粗体", "Bold"},
            Case{"加粗", "Bold"},
            Case{"未命名文档", "Untitled"},
            Case{"空白文档", "Untitled"},
            Case{"搜索文档...", "Search documents..."},
            Case{"搜索文档…", "Search documents…"},
            Case{"# 空格", "# Space"},
            Case{"``` 空格 或 ``` 代码语言 空格", "``` Space or ``` language Space"},
            Case{"加载失败，", "Could not load. "},
            Case{"从 我的文档 移动到", "Move from My documents to"},
            Case{"不在表里的文字", "不在表里的文字"},
            Case{
                key177,
                "The reference list will be hidden. To show it again, open the document’s More menu and turn on Show references."},
            Case{text178, text178},
        }) {
        auto out = i18n::tr(c.text, true);
        EXPECT_EQ(out, c.english) << c.text;
        // Equal texts mean a miss, and a miss returns the caller's own view. Such a result is
        // valid only as long as the text that was passed in.
        if (c.text == c.english) {
            EXPECT_EQ(out.data(), c.text.data()) << "passes the input through";
        }
    }
}

TEST(Translation, ProcessFlagStartsEnglish) {
    // Holds only while nothing in the process has changed the flag yet, as this is its starting
    // value.
    EXPECT_TRUE(i18n::ENGLISH.load());
    // Without a second argument tr follows the flag, so the same call gives Save here and 保存 after
    // the change.
    EXPECT_EQ(i18n::tr("保存"), "Save");
    i18n::ENGLISH = false;
    EXPECT_EQ(i18n::tr("保存"), "保存");
    EXPECT_EQ(i18n::tr_shared("保存"), "保存");
    // Back to the starting value; the check for Trash below needs English.
    i18n::ENGLISH = true;
    // shared stays behind as an owner so that the count can be read after the call.
    auto shared = std::make_shared<const std::string>("回收站");
    auto copy = shared;
    // Moving the copy hands its reference over: there are 2 owners before the call and 1 once the
    // call has let go. The English result is another text, so it has no reason to hold on to the
    // passed string.
    EXPECT_EQ(i18n::tr_shared(std::move(copy)), "Trash");
    EXPECT_EQ(shared.use_count(), 1) << "the passed reference is released";
    // A null pointer gives an empty text, so a caller needs no check of its own.
    EXPECT_EQ(i18n::tr_shared(std::shared_ptr<const std::string>{}), "");
}
