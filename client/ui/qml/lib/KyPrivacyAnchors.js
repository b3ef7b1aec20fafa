.pragma library

// The labels of the privacy page's two links: to the contact page and to
// the API data controls (opened in the system browser), in every language
// the window offers.

var contactLabels = {
    "en": "Contact Us",
    "zh": "联系我们",
    "zh-Hant": "聯絡我們",
    "ar": "اتصل بنا",
    "de": "Kontakt",
    "es": "Contacto",
    "fa": "تماس با ما",
    "fr": "Nous contacter",
    "hi": "हमसे संपर्क करें",
    "id": "Hubungi kami",
    "ja": "お問い合わせ",
    "ko": "문의하기",
    "pt": "Fale conosco",
    "ru": "Связаться с нами",
    "th": "ติดต่อเรา",
    "tr": "Bize ulaşın",
    "vi": "Liên hệ với chúng tôi"
};
var dataLabels = {
    "en": "API data controls",
    "zh": "API 数据控制",
    "zh-Hant": "API 資料控制",
    "ar": "التحكم في بيانات API",
    "de": "API-Datenkontrollen",
    "es": "Controles de datos de la API",
    "fa": "کنترل داده‌های API",
    "fr": "Contrôle des données de l’API",
    "hi": "API डेटा नियंत्रण",
    "id": "Kontrol data API",
    "ja": "API データの管理",
    "ko": "API 데이터 관리",
    "pt": "Controles de dados da API",
    "ru": "Управление данными API",
    "th": "การควบคุมข้อมูล API",
    "tr": "API veri denetimleri",
    "vi": "Kiểm soát dữ liệu API"
};

function label(table, locale) {
    return Object.prototype.hasOwnProperty.call(table, locale) ? table[locale] : table.en;
}

function contactLabel(locale) {
    return label(contactLabels, locale);
}

function dataLabel(locale) {
    return label(dataLabels, locale);
}
