// Counts are formatted in the web view's default locale, which in a test run would be whatever the
// machine says. Tests pin it, so that their expected texts hold on every machine.

const RealIntl = Intl;
const RealNumberFormat = Intl.NumberFormat;

export function pinDefaultLocale(locale: string): void {
  const intl = Object.defineProperties({}, Object.getOwnPropertyDescriptors(RealIntl)) as typeof Intl;
  intl.NumberFormat = function (requested?: string | string[], options?: Intl.NumberFormatOptions) {
    return new RealNumberFormat(requested ?? locale, options);
  } as typeof Intl.NumberFormat;
  globalThis.Intl = intl;
}
