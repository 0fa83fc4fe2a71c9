// Logger: files, writing, outputs and start banner.
