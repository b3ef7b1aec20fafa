// Fetches the public billing page's module scripts into the browser's cache
// while the page's own scripts are off. Runs in an isolated world and
// answers true at once; window.kyNativePublicResources tells how it ends.
(function () {
    var state = { ready: false, failed: false };
    window.kyNativePublicResources = state;
    var assetPath = /^\/assets\/[A-Za-z0-9][A-Za-z0-9_.\/-]{0,179}$/;
    var maxResources = 32;
    var maxBytes = 524288;
    var maxTotal = 4194304;
    var queue = [];
    var seen = {};
    var seenCount = 0;
    var total = 0;

    function add(reference, base) {
        var url;
        try {
            url = new URL(reference, base);
        } catch (e) {
            return;
        }
        if (url.origin !== window.location.origin || url.username || url.password || url.search || url.hash
            || !assetPath.test(url.pathname) || url.pathname.indexOf("..") >= 0 || url.pathname.indexOf("//") >= 0)
            return;
        if (Object.prototype.hasOwnProperty.call(seen, url.href))
            return;
        if (seenCount >= maxResources)
            throw new Error("resource-limit");
        seen[url.href] = true;
        ++seenCount;
        queue.push(url.href);
    }

    var specifiers = /(?:\bfrom\s*|\bimport\s*|\bimport\s*\(\s*)(["'])([^"'\n]+)\1/g;
    function addImports(text, base) {
        var match;
        specifiers.lastIndex = 0;
        while ((match = specifiers.exec(text)) !== null)
            add(match[2], base);
    }

    function load(url) {
        return fetch(url, { mode: "same-origin", credentials: "omit", redirect: "error" }).then(function (response) {
            var announced = Number(response.headers.get("content-length"));
            if (!response.ok || announced > maxBytes)
                throw new Error("not-ready");
            return response.arrayBuffer().then(function (body) {
                if (body.byteLength > maxBytes)
                    throw new Error("resource-limit");
                total += body.byteLength;
                if (total > maxTotal)
                    throw new Error("resource-limit");
                if (/\.js$/.test(new URL(url).pathname))
                    addImports(new TextDecoder().decode(body), url);
            });
        });
    }

    function next() {
        if (queue.length === 0) {
            state.ready = true;
            return;
        }
        var batch = queue.splice(0, 4);
        Promise.all(batch.map(load)).then(next, function () {
            state.failed = true;
        });
    }

    try {
        var first = document.head ? document.head.querySelector("script[src]") : null;
        if (first)
            add(first.getAttribute("src"), window.location.href);
        var modules = document.querySelectorAll("script[type=module][src]");
        for (var i = 0; i < modules.length; ++i)
            add(modules[i].getAttribute("src"), window.location.href);
        if (queue.length === 0)
            throw new Error("missing-public-entry");
        next();
    } catch (e) {
        state.failed = true;
    }
    return true;
})()
