// The version this page belongs to, as shown and as written into files.
export const APP_VERSION = '1.1.7';
export const APP_REVISION = 18;
export const VERSION_LABEL = `${APP_VERSION} (${APP_REVISION})`;
