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
    {"删除的内容将进入回收站，30 天后自动彻底删除", "Deleted items will be moved to Trash and permanently deleted after 30 days."},
    {"# 空格", "# Space"},
    {"- 空格 或 * 空格", "- Space or * Space"},
    {"``` 空格 或 ``` 代码语言 空格", "``` Space or ``` language Space"},
    {"$$文字$$", "$$text$$"},
    {"`代码`", "`code`"},
    {"--- 或 ***", "--- or ***"},
    {"按 ESC 完成输入", "Press Esc to finish"},
    {"velto.md · 快速笔记", "velto.md · Quick note"},
    {"这个文档库由更新版本的 velto.md 创建，部分内容可能无法正确显示，请升级后再编辑", "These documents were created by a newer version of velto.md. Update the app before editing them."},
    {"文档已被另一个实例修改，未覆盖磁盘内容。请先将当前内容导出，再重新打开文档", "Another instance modified this document. The file was not overwritten. Export your changes, then reopen the document."},
    {"Markdown 是一种快速输入带格式文本的方式，让你书写文档时行云流水，一气呵成，例如输入#空格，即可输入一级标题。", "Markdown lets you format text as you type. For example, type # followed by Space to create a heading."},
    {"选择显示后，协作者可再次查看本文的引用列表。", "The document’s reference list will be visible again."},
    {"选择隐藏后，协作者将无法查看本文的引用列表。如需重新显示，可点击文档右上角的更多按钮“...”，打开“显示引用列表”开关。", "The reference list will be hidden. To show it again, open the document’s More menu and turn on Show references."},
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

}  // namespace

TEST(Translation, TableShape) {
    auto all = i18n::pairs();
    EXPECT_EQ(all.size(), 432u);
    std::set<std::string_view> keys, english;
    std::map<std::size_t, std::size_t> groups;
    for (const auto& p : all) {
        EXPECT_TRUE(keys.insert(p.zh).second) << p.zh;
        EXPECT_FALSE(p.en.empty()) << p.zh;
        english.insert(p.en);
        ++groups[p.zh.size()];
    }
    EXPECT_EQ(english.size(), 414u);
    for (auto en : english) EXPECT_FALSE(keys.contains(en)) << en << " is also a key";
    const std::map<std::size_t, std::size_t> expected = {
        {3, 13}, {6, 98}, {8, 3}, {9, 33}, {10, 2}, {11, 2}, {12, 118}, {14, 2}, {15, 42}, {16, 2},
        {17, 4}, {18, 23}, {19, 1}, {20, 4}, {21, 19}, {22, 1}, {24, 18}, {26, 1}, {27, 6}, {30, 7},
        {31, 1}, {33, 5}, {35, 1}, {36, 5}, {38, 1}, {45, 1}, {48, 1}, {57, 3}, {58, 1}, {63, 3},
        {65, 1}, {66, 1}, {71, 1}, {84, 2}, {108, 1}, {111, 1}, {112, 2}, {157, 1}, {177, 1}};
    EXPECT_EQ(groups, expected);
}

TEST(Translation, GivenPairs) {
    for (auto [zh, en] : GIVEN) EXPECT_EQ(i18n::tr(zh, true), en) << zh;
}

TEST(Translation, EveryKeyTranslatesAndComesBackInChinese) {
    for (const auto& p : i18n::pairs()) {
        EXPECT_EQ(i18n::tr(p.zh, true), p.en);
        auto same = i18n::tr(p.zh, false);
        EXPECT_EQ(same.data(), p.zh.data());
        EXPECT_EQ(same.size(), p.zh.size());
        // Translating twice is harmless: no English text is a key.
        EXPECT_EQ(i18n::tr(p.en, true), p.en);
    }
}

TEST(Translation, LookupEdges) {
    struct Case {
        std::string_view text;
        std::string_view english;
    };
    const std::string key177 =
        "选择隐藏后，协作者将无法查看本文的引用列表。如需重新显示，可点击文档右上角的更多按钮“...”，打开“显示引用列表”开关。";
    ASSERT_EQ(key177.size(), 177u);
    const std::string text178 = key177 + " ";
    for (const Case& c : {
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
             Case{key177, "The reference list will be hidden. To show it again, open the document’s More menu and turn on Show references."},
             Case{text178, text178},
         }) {
        auto out = i18n::tr(c.text, true);
        EXPECT_EQ(out, c.english) << c.text;
        if (c.text == c.english) {
            EXPECT_EQ(out.data(), c.text.data()) << "passes the input through";
        }
    }
}

TEST(Translation, ProcessFlagStartsEnglish) {
    EXPECT_TRUE(i18n::ENGLISH.load());
    EXPECT_EQ(i18n::tr("保存"), "Save");
    i18n::ENGLISH = false;
    EXPECT_EQ(i18n::tr("保存"), "保存");
    EXPECT_EQ(i18n::tr_shared("保存"), "保存");
    i18n::ENGLISH = true;
    auto shared = std::make_shared<const std::string>("回收站");
    auto copy = shared;
    EXPECT_EQ(i18n::tr_shared(std::move(copy)), "Trash");
    EXPECT_EQ(shared.use_count(), 1) << "the passed reference is released";
    EXPECT_EQ(i18n::tr_shared(std::shared_ptr<const std::string>{}), "");
}
