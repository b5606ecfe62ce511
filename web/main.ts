import './styles/index.css';
import { startApp } from './shell/app';

startApp();
