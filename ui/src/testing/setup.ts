import { pinDefaultLocale } from './locale';

pinDefaultLocale('en-US');
