.pragma library

// The public texts the window keeps itself: each information page as it
// was taken from the web site (shown when a live read is not wanted, and
// naming its source), the notice of the browser component this build
// ships, and the labels of the information and checkout pages. Page texts
// and most labels exist in English, Simplified and Traditional Chinese, and
// every other language reads the English text under its own language tag;
// the checkout page's texts exist in every language.

var locales = ["zh", "zh-Hant", "en", "ar", "de", "es", "fa", "fr", "hi", "id", "ja", "ko", "pt", "ru", "th", "tr",
               "vi"];
var site = "https://www.kestrelyard.example/";

// Page texts by language; "source" paths are relative to the site.
var texts = {
    "en": {
        features: "Product features\nOne tap connects you through the fastest route for your network.\nSmart routing sends only the traffic that needs it through the tunnel.\nChoose UDP for speed or TCP for networks that block it.",
        support: "Support\nMost connection problems go away after refreshing the location list or changing the connection mode.\nThe help page in the app sends a report with the details support needs.",
        contact: "Contact\nWrite to support from the help page of the app; we answer within two working days.",
        privacy: "Privacy policy\nWe keep your account, your devices and your plan, and nothing about the sites you visit.\nConnection records hold times and amounts only, and are deleted after 30 days.",
        terms: "Terms of service\nA plan is for the devices it allows. Do not use the service to harm others or to break the law.\nA plan can be refunded within 7 days of its purchase."
    },
    "zh": {
        features: "产品功能\n一键连接，自动选择适合你网络的最快线路。\n智能分流只让需要的流量经过隧道。\n需要速度时选 UDP，网络限制时选 TCP。",
        support: "支持\n多数连接问题在刷新线路列表或更换连接方式后即可解决。\n应用内帮助页面可以发送包含必要信息的报告。",
        contact: "联系我们\n请在应用的帮助页面联系支持，我们会在两个工作日内回复。",
        privacy: "隐私政策\n我们只保存你的账号、设备和套餐，不记录你访问的网站。\n连接记录只含时间和流量，30 天后删除。",
        terms: "服务条款\n套餐仅供其允许的设备使用。不得利用本服务伤害他人或违反法律。\n套餐在购买后 7 天内可以退款。"
    },
    "zh-Hant": {
        features: "產品功能\n一鍵連線，自動選擇適合你網路的最快線路。\n智慧分流只讓需要的流量經過隧道。\n需要速度時選 UDP，網路限制時選 TCP。",
        support: "支援\n多數連線問題在重新整理線路清單或更換連線方式後即可解決。\n應用程式內說明頁面可以傳送包含必要資訊的報告。",
        contact: "聯絡我們\n請在應用程式的說明頁面聯絡支援，我們會在兩個工作天內回覆。",
        privacy: "隱私權政策\n我們只保存你的帳號、裝置和方案，不記錄你造訪的網站。\n連線記錄只含時間和流量，30 天後刪除。",
        terms: "服務條款\n方案僅供其允許的裝置使用。不得利用本服務傷害他人或違反法律。\n方案在購買後 7 天內可以退款。"
    }
};

var folders = { "en": "", "zh": "zh/", "zh-Hant": "zh-hant/" };

// The notice of the browser component of this build: Qt WebEngine and the
// Chromium it embeds, as Debian's copyright files of qt6-webengine state them.
var licenseNotice = "Third-party notices\n\n"
    + "This application shows the payment page with Qt WebEngine, which embeds Chromium.\n\n"
    + "Qt WebEngine\nCopyright (C) The Qt Company Ltd. and other contributors.\n"
    + "Licensed under the GNU Lesser General Public License version 3 (LGPL-3), or the GNU General Public "
    + "License version 2 or later. The source code is available from the Debian package qt6-webengine.\n\n"
    + "Chromium\nCopyright The Chromium Authors. All rights reserved.\n"
    + "Redistribution and use in source and binary forms, with or without modification, are permitted provided "
    + "that the following conditions are met: redistributions of source code must retain the above copyright "
    + "notice, this list of conditions and the following disclaimer; redistributions in binary form must "
    + "reproduce the above copyright notice, this list of conditions and the following disclaimer in the "
    + "documentation and/or other materials provided with the distribution; neither the name of Google LLC nor "
    + "the names of its contributors may be used to endorse or promote products derived from this software "
    + "without specific prior written permission.\n"
    + "THIS SOFTWARE IS PROVIDED BY THE COPYRIGHT HOLDERS AND CONTRIBUTORS \"AS IS\" AND ANY EXPRESS OR IMPLIED "
    + "WARRANTIES ARE DISCLAIMED. IN NO EVENT SHALL THE COPYRIGHT OWNER OR CONTRIBUTORS BE LIABLE FOR ANY DAMAGES "
    + "ARISING IN ANY WAY OUT OF THE USE OF THIS SOFTWARE.\n\n"
    + "Chromium includes further third-party components under their own licences (BSD, MIT, Apache 2.0, "
    + "MPL 2.0, LGPL and others); their full texts are in the copyright file of the Debian package "
    + "qt6-webengine.";

function own(table, key) {
    return table !== null && typeof table === "object" && Object.prototype.hasOwnProperty.call(table, key);
}

function textLocale(locale) {
    return own(texts, locale) ? locale : "en";
}

// The stored documents: for every locale, each page with its text, source,
// the SHA-256 kept with it for reference (of the stored text; nothing checks
// it) and its language tag; "licenses" under English.
var documents = (function () {
    var all = {};
    for (var i = 0; i < locales.length; ++i) {
        var locale = locales[i];
        var from = textLocale(locale);
        var group = {};
        for (var page in texts[from]) {
            group[page] = { text: texts[from][page], source: site + folders[from] + page + "/",
                            sourceSHA256: "", bodyLanguage: locale };
        }
        all[locale] = group;
    }
    all.en.licenses = { text: licenseNotice, source: "", sourceSHA256: "", bodyLanguage: "en" };
    return all;
})();

function document(page, locale) {
    var group = own(documents, locale) ? documents[locale] : documents.en;
    if (own(group, page))
        return group[page];
    if (own(documents.en, page))
        return documents.en[page];
    return { text: "", source: "", sourceSHA256: "", bodyLanguage: "en" };
}

// The checkout page's texts exist in every language the window offers.
var copies = {
    paymentError: {
        "en": "In-app payment could not be opened. Please try again.",
        "zh": "无法在应用内打开支付，请稍后重试。", "zh-Hant": "無法在應用程式內開啟付款，請稍後重試。",
        "ar": "تعذّر فتح الدفع داخل التطبيق. يُرجى المحاولة مرة أخرى.",
        "de": "Die Zahlung in der App konnte nicht geöffnet werden. Bitte erneut versuchen.",
        "es": "No se pudo abrir el pago en la aplicación. Inténtalo de nuevo.",
        "fa": "پرداخت درون برنامه باز نشد. لطفاً دوباره تلاش کنید.",
        "fr": "Impossible d’ouvrir le paiement dans l’application. Veuillez réessayer.",
        "hi": "ऐप में भुगतान नहीं खोला जा सका। कृपया फिर से प्रयास करें।",
        "id": "Pembayaran dalam aplikasi tidak dapat dibuka. Silakan coba lagi.",
        "ja": "アプリ内で支払いを開けませんでした。もう一度お試しください。",
        "ko": "앱에서 결제를 열 수 없습니다. 다시 시도해 주세요.",
        "pt": "Não foi possível abrir o pagamento no aplicativo. Tente novamente.",
        "ru": "Не удалось открыть оплату в приложении. Попробуйте ещё раз.",
        "th": "ไม่สามารถเปิดการชำระเงินในแอปได้ โปรดลองอีกครั้ง",
        "tr": "Uygulama içi ödeme açılamadı. Lütfen tekrar deneyin.",
        "vi": "Không thể mở thanh toán trong ứng dụng. Vui lòng thử lại."
    },
    paymentBlocked: {
        "en": "This verification method is not supported in the app. Go back and choose another one.",
        "zh": "应用内不支持此验证方式，请返回并选择其他方式。",
        "zh-Hant": "應用程式內不支援此驗證方式，請返回並選擇其他方式。",
        "ar": "طريقة التحقق هذه غير مدعومة في التطبيق. ارجع واختر طريقة أخرى.",
        "de": "Diese Verifizierungsmethode wird in der App nicht unterstützt. Bitte zurückgehen und eine andere wählen.",
        "es": "Este método de verificación no es compatible con la aplicación. Vuelve atrás y elige otro.",
        "fa": "این روش تأیید در برنامه پشتیبانی نمی‌شود. بازگردید و روش دیگری را انتخاب کنید.",
        "fr": "Cette méthode de vérification n’est pas prise en charge dans l’application. Revenez en arrière et choisissez-en une autre.",
        "hi": "यह सत्यापन विधि ऐप में समर्थित नहीं है। वापस जाएँ और कोई दूसरी विधि चुनें।",
        "id": "Metode verifikasi ini tidak didukung di aplikasi. Kembali dan pilih metode lain.",
        "ja": "この認証方法はアプリ内ではサポートされていません。戻って別の方法を選択してください。",
        "ko": "이 인증 방법은 앱에서 지원되지 않습니다. 돌아가서 다른 방법을 선택해 주세요.",
        "pt": "Este método de verificação não é compatível com o aplicativo. Volte e escolha outro.",
        "ru": "Этот способ подтверждения не поддерживается в приложении. Вернитесь и выберите другой.",
        "th": "แอปไม่รองรับวิธีการยืนยันนี้ โปรดย้อนกลับและเลือกวิธีอื่น",
        "tr": "Bu doğrulama yöntemi uygulamada desteklenmiyor. Geri dönüp başka bir yöntem seçin.",
        "vi": "Ứng dụng không hỗ trợ phương thức xác minh này. Hãy quay lại và chọn phương thức khác."
    },
    offline: {
        "en": "This page could not be loaded. Check your connection and try again.",
        "zh": "页面未能加载，请检查网络后重试。",
        "zh-Hant": "頁面未能載入，請檢查網路後重試。",
        "ar": "تعذّر تحميل هذه الصفحة. تحقّق من اتصالك وحاول مرة أخرى.",
        "de": "Diese Seite konnte nicht geladen werden. Prüfe deine Verbindung und versuche es erneut.",
        "es": "No se pudo cargar esta página. Revisa tu conexión e inténtalo de nuevo.",
        "fa": "این صفحه بارگیری نشد. اتصال خود را بررسی کنید و دوباره تلاش کنید.",
        "fr": "Impossible de charger cette page. Vérifiez votre connexion et réessayez.",
        "hi": "यह पेज लोड नहीं हो सका। अपना कनेक्शन जाँचें और फिर से प्रयास करें।",
        "id": "Halaman ini tidak dapat dimuat. Periksa koneksi Anda lalu coba lagi.",
        "ja": "このページを読み込めませんでした。接続を確認して、もう一度お試しください。",
        "ko": "이 페이지를 불러오지 못했습니다. 연결을 확인하고 다시 시도해 주세요.",
        "pt": "Não foi possível carregar esta página. Verifique sua conexão e tente novamente.",
        "ru": "Не удалось загрузить страницу. Проверьте подключение и попробуйте снова.",
        "th": "โหลดหน้านี้ไม่ได้ ตรวจสอบการเชื่อมต่อแล้วลองอีกครั้ง",
        "tr": "Bu sayfa yüklenemedi. Bağlantınızı kontrol edip tekrar deneyin.",
        "vi": "Không thể tải trang này. Hãy kiểm tra kết nối rồi thử lại."
    }
};

var labels = {
    copy: {
        "en": "Copy support address",
        "zh": "复制支持邮箱",
        "zh-Hant": "複製支援信箱",
        "ar": "نسخ عنوان الدعم",
        "de": "Support-Adresse kopieren",
        "es": "Copiar la dirección de soporte",
        "fa": "کپی نشانی پشتیبانی",
        "fr": "Copier l’adresse du support",
        "hi": "सहायता पता कॉपी करें",
        "id": "Salin alamat dukungan",
        "ja": "サポートのアドレスをコピー",
        "ko": "지원 주소 복사",
        "pt": "Copiar endereço de suporte",
        "ru": "Копировать адрес поддержки",
        "th": "คัดลอกที่อยู่ฝ่ายสนับสนุน",
        "tr": "Destek adresini kopyala",
        "vi": "Sao chép địa chỉ hỗ trợ"
    },
    copied: {
        "en": "Copied",
        "zh": "已复制",
        "zh-Hant": "已複製",
        "ar": "تم النسخ",
        "de": "Kopiert",
        "es": "Copiado",
        "fa": "کپی شد",
        "fr": "Copié",
        "hi": "कॉपी हो गया",
        "id": "Disalin",
        "ja": "コピーしました",
        "ko": "복사됨",
        "pt": "Copiado",
        "ru": "Скопировано",
        "th": "คัดลอกแล้ว",
        "tr": "Kopyalandı",
        "vi": "Đã sao chép"
    },
    license: {
        "en": "Third-party notices",
        "zh": "第三方声明",
        "zh-Hant": "第三方聲明",
        "ar": "إشعارات الجهات الخارجية",
        "de": "Hinweise zu Drittanbietern",
        "es": "Avisos de terceros",
        "fa": "اطلاعیه‌های شخص ثالث",
        "fr": "Mentions tierces",
        "hi": "तृतीय-पक्ष सूचनाएँ",
        "id": "Pemberitahuan pihak ketiga",
        "ja": "サードパーティの通知",
        "ko": "타사 고지",
        "pt": "Avisos de terceiros",
        "ru": "Сторонние компоненты",
        "th": "ประกาศของบุคคลที่สาม",
        "tr": "Üçüncü taraf bildirimleri",
        "vi": "Thông báo của bên thứ ba"
    },
    opening: {
        "en": "Opening the website…",
        "zh": "正在打开官网…",
        "zh-Hant": "正在開啟官網…",
        "ar": "جارٍ فتح الموقع…",
        "de": "Website wird geöffnet…",
        "es": "Abriendo el sitio web…",
        "fa": "در حال باز کردن وب‌سایت…",
        "fr": "Ouverture du site…",
        "hi": "वेबसाइट खुल रही है…",
        "id": "Membuka situs web…",
        "ja": "ウェブサイトを開いています…",
        "ko": "웹사이트 여는 중…",
        "pt": "Abrindo o site…",
        "ru": "Открытие сайта…",
        "th": "กำลังเปิดเว็บไซต์…",
        "tr": "Web sitesi açılıyor…",
        "vi": "Đang mở trang web…"
    },
    websiteFailed: {
        "en": "Could not continue your website account. Please retry shortly.",
        "zh": "暂时无法继续网站账号，请稍后重试。",
        "zh-Hant": "暫時無法繼續網站帳號，請稍後重試。",
        "ar": "تعذّرت متابعة حساب الموقع. يُرجى المحاولة بعد قليل.",
        "de": "Dein Website-Konto konnte nicht fortgesetzt werden. Bitte versuche es gleich noch einmal.",
        "es": "No se pudo continuar con tu cuenta del sitio web. Inténtalo de nuevo en breve.",
        "fa": "ادامه حساب وب‌سایت ممکن نشد. لطفاً کمی بعد دوباره تلاش کنید.",
        "fr": "Impossible de poursuivre avec votre compte du site. Réessayez dans un instant.",
        "hi": "आपका वेबसाइट खाता जारी नहीं रखा जा सका। कृपया थोड़ी देर में फिर से प्रयास करें।",
        "id": "Akun situs web Anda tidak dapat dilanjutkan. Silakan coba lagi sebentar lagi.",
        "ja": "ウェブサイトのアカウントを続行できませんでした。しばらくしてからもう一度お試しください。",
        "ko": "웹사이트 계정을 계속하지 못했습니다. 잠시 후 다시 시도해 주세요.",
        "pt": "Não foi possível continuar com sua conta do site. Tente novamente em instantes.",
        "ru": "Не удалось продолжить работу с аккаунтом на сайте. Попробуйте чуть позже.",
        "th": "ดำเนินการต่อกับบัญชีเว็บไซต์ไม่ได้ โปรดลองอีกครั้งในอีกสักครู่",
        "tr": "Web sitesi hesabınızla devam edilemedi. Lütfen biraz sonra tekrar deneyin.",
        "vi": "Không thể tiếp tục với tài khoản trên trang web. Vui lòng thử lại sau ít phút."
    },
    paymentRetry: { "en": "Reopen payment", "zh": "重新打开支付", "zh-Hant": "重新開啟付款",
                    "ar": "إعادة فتح الدفع", "de": "Zahlung erneut öffnen", "es": "Volver a abrir el pago",
                    "fa": "باز کردن دوباره پرداخت", "fr": "Rouvrir le paiement", "hi": "भुगतान फिर से खोलें",
                    "id": "Buka ulang pembayaran", "ja": "支払いを再度開く", "ko": "결제 다시 열기",
                    "pt": "Reabrir pagamento", "ru": "Снова открыть оплату", "th": "เปิดการชำระเงินอีกครั้ง",
                    "tr": "Ödemeyi yeniden aç", "vi": "Mở lại thanh toán" }
};

function row(table, locale) {
    return own(table, locale) ? table[locale] : table.en;
}

function copy(key, locale) {
    return own(copies, key) ? row(copies[key], locale) : "";
}

function copyLabel(locale) { return row(labels.copy, locale); }
function copiedLabel(locale) { return row(labels.copied, locale); }
function licenseLabel(locale) { return row(labels.license, locale); }
function paymentRetryLabel(locale) { return row(labels.paymentRetry, locale); }

function websiteCopy(key, locale) {
    return row(key === "opening" ? labels.opening : labels.websiteFailed, locale);
}

// Whether a stored source may be opened: https on the site's host, its path
// the page, after a language folder or not.
function isSourceLink(url, page, websiteOrigin) {
    if (typeof url !== "string" || typeof websiteOrigin !== "string" || !/^[a-z-]+$/.test(page))
        return false;
    var origin = websiteOrigin.replace(/\/+$/, "");
    if (!/^https:\/\/[^\/?#@]+$/.test(origin) || url.indexOf(origin + "/") !== 0)
        return false;
    var path = url.substring(origin.length);
    return new RegExp("^/(?:[a-z]{2}(?:-hant)?/)?" + page + "/$").test(path);
}
