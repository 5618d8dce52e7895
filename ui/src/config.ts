// Build-time facts of the program as the page shows them.

declare const __APP_VERSION__: string;

export const APP_VERSION: string = __APP_VERSION__;

// Shown in "О программе"; set at build time for a branded build.
export const RIGHTS_HOLDER: string = import.meta.env.VITE_GAS_RIGHTS_HOLDER ?? "Calvetrum";
export const SUPPORT_CONTACT: string = import.meta.env.VITE_GAS_SUPPORT ?? "support@calvetrum.ru";
