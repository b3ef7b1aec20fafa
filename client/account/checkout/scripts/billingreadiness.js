// Asks the billing page whether it may be shown. The client replaces
// KY_WEBSITE_ORIGIN with the web site's origin as a JSON string.
(function () {
    try {
        if (window.location.origin !== KY_WEBSITE_ORIGIN)
            return null;
        var boot = window.kyBillingBoot;
        var timing = window.kyBillingTiming;
        var hasTiming = !!timing && timing.contract === "ky.billing.timing.v1";
        var stages = hasTiming && timing.stages ? timing.stages : {};
        var reached = function (name) {
            var value = stages[name];
            return typeof value === "number" && isFinite(value) && value >= 0;
        };
        var hasBox = function (element) {
            if (!element)
                return false;
            var box = element.getBoundingClientRect();
            return box.width > 0 && box.height > 0;
        };
        var panel = document.getElementById("account-panel");
        var accountPanelReady = !!panel && !panel.hidden && window.getComputedStyle(panel).display !== "none";
        var plansHaveBounds = hasBox(document.getElementById("billing-plans"));
        var visibleImages = 0;
        var missingImages = 0;
        var images = document.images;
        for (var i = 0; i < images.length; ++i) {
            var image = images[i];
            if (!hasBox(image) || window.getComputedStyle(image).visibility === "hidden")
                continue;
            ++visibleImages;
            if (!image.complete || !image.naturalWidth)
                ++missingImages;
        }
        return {
            clientContext: document.documentElement.classList.contains("ky-client-billing"),
            bootReady: !!boot && boot.ready === true,
            bootFailed: !!boot && boot.expired === true,
            sessionReady: reached("session_ready"),
            handoffReady: reached("handoff_verified"),
            hasBootstrap: !!boot,
            hasTiming: hasTiming,
            accountPanelReady: accountPanelReady,
            plansHaveBounds: plansHaveBounds,
            layoutReady: document.readyState !== "loading" && accountPanelReady && plansHaveBounds,
            visibleImages: visibleImages,
            missingImages: missingImages
        };
    } catch (error) {
        return null;
    }
})()
