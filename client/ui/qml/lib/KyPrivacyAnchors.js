.pragma library

// The labels of the privacy page's two links: to the contact page and to
// the API data controls (opened in the system browser). Other languages
// read the English labels.

var contactLabels = { "en": "Contact Us", "zh": "联系我们", "zh-Hant": "聯絡我們" };
var dataLabels = { "en": "API data controls", "zh": "API 数据控制", "zh-Hant": "API 資料控制" };

function label(table, locale) {
    return Object.prototype.hasOwnProperty.call(table, locale) ? table[locale] : table.en;
}

function contactLabel(locale) {
    return label(contactLabels, locale);
}

function dataLabel(locale) {
    return label(dataLabels, locale);
}
