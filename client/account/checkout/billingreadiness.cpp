/*
 * Judges the JSON text that page scripts send back. scriptResultObject() bounds and parses an
 * answer, evaluateBillingReadiness() turns a parsed probe into one of three verdicts, and
 * websiteTimingFromResult() sifts a timing answer by the names in checkoutWebsiteTimingKeys(). The
 * page is not taken at its word: a missing readiness flag, a wrong type or an out-of-range number
 * counts as not ready or is dropped.
 */
#include "client/account/checkout/billingreadiness.h"

#include <QJsonDocument>

#include <cmath>

namespace corvel {

namespace {

constexpr qsizetype kMaxTimingChars = 2048;
constexpr double kMaxTimingMs = 120000;
constexpr double kMaxImages = 100;

// Only a JSON true passes. A missing key, the string "true" and the number 1 all read as false,
// since QJsonValue compares the type as well as the value.
bool isTrue(const QJsonObject &probe, const char *name)
{
    return probe.value(QLatin1String(name)) == QJsonValue(true);
}

bool isWholeCount(const QJsonValue &value, double max)
{
    const double count = value.toDouble(-1);
    return value.isDouble() && std::isfinite(count) && count >= 0 && count <= max && std::floor(count) == count;
}

} // namespace

BillingReadiness evaluateBillingReadiness(const QJsonObject &probe, bool handoffRequired)
{
    // Failure is looked at first, so a page that reports it along with all its ready flags still
    // ends as Failed.
    if (isTrue(probe, "bootFailed"))
        return BillingReadiness::Failed;
    for (const char *name : { "clientContext", "bootReady", "sessionReady", "layoutReady" }) {
        if (!isTrue(probe, name))
            return BillingReadiness::NotYet;
    }
    if (handoffRequired && !isTrue(probe, "handoffReady"))
        return BillingReadiness::NotYet;
    const QJsonValue visible = probe.value(QLatin1String("visibleImages"));
    const QJsonValue missing = probe.value(QLatin1String("missingImages"));
    // The visible count bounds the missing one: 5 visible and 2 missing is a sound answer that
    // still waits, 5 and 6 contradicts itself, and both give NotYet. No images at all, 0 and 0, is
    // ready.
    if (!isWholeCount(visible, kMaxImages) || !isWholeCount(missing, visible.toDouble()))
        return BillingReadiness::NotYet;
    return missing.toDouble() == 0 ? BillingReadiness::Ready : BillingReadiness::NotYet;
}

std::optional<QJsonObject> scriptResultObject(const QString &json, qsizetype maxChars)
{
    // The length is tested before the conversion and the parse, so an overlong answer costs
    // neither.
    if (json.size() > maxChars)
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(json.toUtf8());
    if (!document.isObject())
        return std::nullopt;
    return document.object();
}

const QStringList &checkoutWebsiteTimingKeys()
{
    static const QStringList keys = {
        QStringLiteral("module_evaluated"),         QStringLiteral("language_resources_ready"),
        QStringLiteral("catalog_requested"),        QStringLiteral("catalog_ready"),
        QStringLiteral("handoff_requested"),        QStringLiteral("handoff_verified"),
        QStringLiteral("session_ready"),            QStringLiteral("content_layout_frame"),
        QStringLiteral("nav_dns_start"),            QStringLiteral("nav_connect_start"),
        QStringLiteral("nav_tls_start"),            QStringLiteral("nav_connect_end"),
        QStringLiteral("nav_request_start"),        QStringLiteral("nav_response_start"),
        QStringLiteral("nav_response_end"),         QStringLiteral("nav_dom_interactive"),
        QStringLiteral("nav_load_end"),             QStringLiteral("res_module_start"),
        QStringLiteral("res_module_request"),       QStringLiteral("res_module_first_byte"),
        QStringLiteral("res_module_end"),           QStringLiteral("res_locale_end"),
        QStringLiteral("res_preference_end"),       QStringLiteral("res_system_end"),
        QStringLiteral("res_bootstrap_end"),        QStringLiteral("res_extras_end"),
        QStringLiteral("res_consistency_end"),      QStringLiteral("res_favicon_first_byte"),
        QStringLiteral("res_favicon_end"),          QStringLiteral("res_module_dns_start"),
        QStringLiteral("res_module_connect_start"), QStringLiteral("res_module_tls_start"),
        QStringLiteral("res_module_connect_end"),
    };
    return keys;
}

QJsonObject websiteTimingFromResult(const QString &json)
{
    QJsonObject timing;
    const std::optional<QJsonObject> answer = scriptResultObject(json, kMaxTimingChars);
    if (!answer)
        return timing;
    for (auto it = answer->begin(); it != answer->end(); ++it) {
        const double value = it.value().toDouble(-1);
        // One bad figure is left out without losing the others. 12.3456 becomes 1234.56, rounds to
        // 1235 and is kept as 12.35.
        if (checkoutWebsiteTimingKeys().contains(it.key()) && it.value().isDouble() && std::isfinite(value)
            && value >= 0 && value <= kMaxTimingMs)
            timing.insert(it.key(), std::round(value * 100) / 100);
    }
    return timing;
}

} // namespace corvel
