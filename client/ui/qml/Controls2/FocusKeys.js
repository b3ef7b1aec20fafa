.pragma library

// The keys that move the focus through a page: Tab and Backtab always, the
// arrows only where the control has no use of its own for them. Returns
// whether the key was taken.
function move(focusController, event, withArrows) {
    switch (event.key) {
    case Qt.Key_Tab:
        focusController.nextKeyTabItem()
        break
    case Qt.Key_Backtab:
        focusController.previousKeyTabItem()
        break
    case Qt.Key_Down:
        if (!withArrows)
            return false
        focusController.nextKeyDownItem()
        break
    case Qt.Key_Up:
        if (!withArrows)
            return false
        focusController.nextKeyUpItem()
        break
    case Qt.Key_Right:
        if (!withArrows)
            return false
        focusController.nextKeyRightItem()
        break
    case Qt.Key_Left:
        if (!withArrows)
            return false
        focusController.nextKeyLeftItem()
        break
    default:
        return false
    }
    event.accepted = true
    return true
}

// Enter, Return and Space press a button-like control.
function isActivation(event) {
    return event.key === Qt.Key_Return || event.key === Qt.Key_Enter || event.key === Qt.Key_Space
}

// A button moves the focus on, or is pressed.
function buttonKeys(focusController, event, button) {
    if (move(focusController, event, true))
        return
    if (isActivation(event)) {
        button.clicked()
        event.accepted = true
    }
}

// A switch, check box or radio button moves the focus on, or turns over.
function toggleKeys(focusController, event, control) {
    if (move(focusController, event, true))
        return
    if (isActivation(event) && !event.isAutoRepeat) {
        control.toggle()
        control.toggled()
        control.clicked()
        event.accepted = true
    }
}

// A radio button or card moves the focus on, or becomes the chosen one.
function checkKeys(focusController, event, control) {
    if (move(focusController, event, true))
        return
    if (isActivation(event)) {
        control.checked = true
        control.clicked()
        event.accepted = true
    }
}
