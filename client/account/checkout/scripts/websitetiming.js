// Collects the billing page's own timing figures. The client replaces
// KY_WEBSITE_ORIGIN with the web site's origin as a JSON string.
(function () {
    try {
        if (window.location.origin !== KY_WEBSITE_ORIGIN)
            return null;
        var timing = window.kyBillingTiming;
        if (!timing || timing.contract !== "ky.billing.timing.v1" || !timing.stages || typeof timing.stages !== "object")
            return null;
        var result = {};
        var put = function (key, value) {
            if (typeof value === "number" && isFinite(value) && value >= 0 && value <= 120000)
                result[key] = Math.round(value * 100) / 100;
        };
        ["module_evaluated", "language_resources_ready", "catalog_requested", "catalog_ready", "handoff_requested",
         "handoff_verified", "session_ready", "content_layout_frame"].forEach(function (stage) {
            put(stage, timing.stages[stage]);
        });
        try {
            var positive = function (key, value) {
                if (value > 0)
                    put(key, value);
            };
            var navigation = performance.getEntriesByType("navigation")[0];
            if (navigation) {
                positive("nav_dns_start", navigation.domainLookupStart);
                positive("nav_connect_start", navigation.connectStart);
                positive("nav_tls_start", navigation.secureConnectionStart);
                positive("nav_connect_end", navigation.connectEnd);
                positive("nav_request_start", navigation.requestStart);
                positive("nav_response_start", navigation.responseStart);
                positive("nav_response_end", navigation.responseEnd);
                positive("nav_dom_interactive", navigation.domInteractive);
                positive("nav_load_end", navigation.loadEventEnd);
            }
            var languages = ["en", "zh", "zh-hant", "ar", "de", "es", "fa", "fr", "hi", "id", "ja", "ko", "pt", "ru",
                             "th", "tr", "vi"];
            var end = { end: "responseEnd" };
            var rules = [
                { key: "res_module", paths: languages.map(function (language) {
                      return "/assets/billing-accounts-20261024-r17-" + language + ".js";
                  }), fields: { start: "startTime", request: "requestStart", first_byte: "responseStart",
                                end: "responseEnd", dns_start: "domainLookupStart", connect_start: "connectStart",
                                tls_start: "secureConnectionStart", connect_end: "connectEnd" } },
                { key: "res_locale", paths: ["/assets/language-20261021-r4.js"], fields: end },
                { key: "res_preference", paths: ["/assets/language-preference-20261021-r4.js"], fields: end },
                { key: "res_system", paths: ["/assets/system-locale-20261021-r3.js"], fields: end },
                { key: "res_bootstrap", paths: ["/assets/client-billing-bootstrap-20261022-r1.js"], fields: end },
                { key: "res_extras", paths: ["/assets/billing-website-extras-20261024-r12.js"], fields: end },
                { key: "res_consistency", paths: ["/assets/ky-consistency-r9.css"], fields: end },
                { key: "res_favicon", paths: ["/assets/ky-icon-3d-20261023.ico"],
                  fields: { first_byte: "responseStart", end: "responseEnd" } }
            ];
            var resources = performance.getEntriesByType("resource").filter(function (entry) {
                try {
                    return new URL(entry.name).origin === KY_WEBSITE_ORIGIN;
                } catch (error) {
                    return false;
                }
            });
            rules.forEach(function (rule) {
                var entry = resources.find(function (candidate) {
                    return rule.paths.indexOf(new URL(candidate.name).pathname) >= 0;
                });
                if (!entry)
                    return;
                Object.keys(rule.fields).forEach(function (field) {
                    positive(rule.key + "_" + field, entry[rule.fields[field]]);
                });
            });
        } catch (error) {
        }
        return result;
    } catch (error) {
        return null;
    }
})()
