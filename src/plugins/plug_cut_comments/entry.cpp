// The plug-in frame: entry procedure, menu item and cut-comments command.
