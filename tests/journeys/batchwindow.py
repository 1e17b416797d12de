"""What the journeys through the batch window share: the application started with its Batch
Cleaner window open, and the window's Add panel."""


def open_batch_window(desktop):
    """Starts the application and opens its Batch Cleaner window from the File menu; gives the
    program and the window."""
    app = desktop.start_program('vermilox7')
    desktop.choose_menu(app.window('Clipboard Workspace'), 'File/Batch Cleaner…')
    return app, app.window('Batch Cleaner')


def open_add_panel(desktop, app, batch):
    """Presses the window's Add… button; gives the panel."""
    desktop.find(batch, 'Add…', 'push button').click()
    return app.window('Add Files')


def add_folder(desktop, app, batch, parent, name):
    """Adds a folder whole through the Add panel as a person does: the folder above it typed and
    opened with Return, the folder chosen in it, and the panel's button pressed."""
    panel = open_add_panel(desktop, app, batch)
    desktop.type(parent)
    desktop.key('Return')
    desktop.find(panel, name).click()
    desktop.find(panel, 'Add Files', 'push button').click()
    panel.wait_closed()
