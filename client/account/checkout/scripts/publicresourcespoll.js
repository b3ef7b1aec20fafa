// How the public resource fetch stands: 0 running, -1 failed, 1 ready.
(function () {
    var state = window.kyNativePublicResources;
    if (!state)
        return 0;
    if (state.failed === true)
        return -1;
    return state.ready === true ? 1 : 0;
})()
